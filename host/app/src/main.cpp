// rec-host: login, then the multiple-document main window that opens screen
// modules by code.
#include <QStyle>
#include <QTimer>
#include <cstdio>

#include "host/GuardedApplication.h"
#include "host/HostOptions.h"
#include "host/HostSettings.h"
#include "host/HostShell.h"
#include "host/HostStartup.h"
#include "host/LoginService.h"
#include "host/LoginWindow.h"
#include "host/QuitOnSignal.h"
#include "host/SessionRenewer.h"
#include "net/ServerList.h"
#include "rtl/Exceptions.h"
#include "rtl/Version.h"
#include "vcl/Application.h"
#include "vcl/Handler.h"
#include "vcl/Interaction.h"

namespace {

void ShowError(const QString& text) {
    std::fprintf(stderr, "rec-host: %s\n", text.toLocal8Bit().constData());
    vcl::CurrentInteraction().ShowMessage(vcl::MessageKind::Error, text);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("rec-host"));
    QCoreApplication::setOrganizationName(QStringLiteral("rec22000"));

    // Options first: --help and a bad option need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    host::HostOptions options;
    try {
        options = host::ParseHostOptions(arguments, host::LoadSavedLogin);
    } catch (const rtl::Exception& e) {
        // One line, with where to look.
        std::fprintf(stderr, "rec-host: %s Use --help para ver as opções.\n", e.what());
        return 2;
    }
    if (options.showHelp) {
        std::fputs(host::HostUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::fputs(rtl::VersionText("rec-host").c_str(), stdout);
        return 0;
    }
    // The server's certificate is checked as the settings say (REC_NET_TLS_* override them).
    net::SetClientTls(host::LoadTlsSettings(options.settingsFile));
    net::SetServerOrder(host::LoadServerOrder(options.settingsFile));
    // Logins present the device token this desktop was given, and keep the next.
    net::SetDeviceTokenKeeper(std::make_shared<host::DeviceTokenFile>(options.settingsFile));

    host::GuardedApplication app(argc, argv);
    // Every window, children included, shows the system's icon, not the toolkit's.
    QApplication::setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    vcl::SetApplicationLocale();
    vcl::SetApplicationFont();
    host::InstallToolkitTranslation();
    vcl::Application();
    host::QuitOnTerminationSignals();

    host::ModuleCatalog catalog;
    try {
        catalog = host::LoadCatalog(options, QApplication::applicationDirPath());
    } catch (const rtl::Exception& e) {
        ShowError(QString::fromStdString(e.Message()));
    }

    net::Session session;
    host::LoginDetails used;
    auto attempt = [&](const host::LoginDetails& details) {
        try {
            session = host::LogIn(details);
        } catch (const rtl::Exception& e) {
            // What the libraries said in their own words goes to the log; the user gets the message.
            if (!e.Details().empty()) std::fprintf(stderr, "rec-host: %s\n", e.Details().c_str());
            throw;
        }
        used = details;
        host::SaveLogin(options.settingsFile, details);
    };

    bool loggedIn = false;
    if (options.autoLogin) {
        const QString missing = host::MissingForLogin(options.login);
        if (missing.isEmpty())
            loggedIn = vcl::RunGuarded([&] { attempt(options.login); });
        else
            ShowError(QStringLiteral("Login automático incompleto: %1").arg(missing));
    }
    if (!loggedIn) {
        host::LoginWindow login(options.login, attempt);
        if (login.exec() != QDialog::Accepted) return 0;
    }

    QString servers = used.serverHost;
    try {
        servers = QString::fromStdString(
            net::ServerListText(net::ParseServerList(used.serverHost.toStdString(), used.serverPort)));
    } catch (const rtl::Exception&) {
    }
    host::HostShell shell(std::move(catalog), session, servers);
    // A refused session asks for the password again instead of failing every call.
    host::SessionRenewer renewer(used);
    renewer.AttachTo(shell.MainWindow());
    shell.MainWindow().showMaximized();
    if (!options.openCode.isEmpty())
        QTimer::singleShot(0, &shell, [&] {
            // One line for whoever started the host from a terminal or a script.
            if (shell.OpenScreen(options.openCode))
                std::fprintf(stderr, "rec-host: tela %s aberta\n", options.openCode.toLocal8Bit().constData());
        });

    const int rc = QApplication::exec();
    shell.Shutdown();
    // The session ends with the host, on every server of the database.
    if (const auto current = net::CurrentSession()) {
        try {
            net::Logout(used.serverHost.trimmed().toStdString(), used.serverPort, *current, 5'000);
        } catch (const rtl::Exception& e) {
            std::fprintf(stderr, "rec-host: %s\n", e.what());
        }
    }
    return rc;
}
