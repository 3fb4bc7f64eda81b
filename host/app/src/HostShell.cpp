/*
 * Builds the main window of a logged-in session and takes it down again. The constructor sets up
 * titles, menus, help and a status bar that follows the server in use; menu actions lead through
 * OpenScreen to the opener, which works with the catalogue and the module loader. Shutdown
 * reverses this in a strict order: the server listener, then the windows, then the modules whose
 * code those windows run. It does its work once, whether called directly or by the destructor.
 */
#include "host/HostShell.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QMdiArea>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <iostream>

#include "host/HelpWindow.h"
#include "host/ModulesMenu.h"
#include "host/SystemName.h"
#include "net/ServerChoice.h"
#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Handler.h"
#include "vcl/HelpKey.h"
#include "vcl/Interaction.h"

namespace host {
namespace {

// "Servidor: B", and which servers before it were passed over, with why.
void ShowServerInUse(QLabel& label, const net::ServerInUse& inUse) {
    // With B in use after A failed, the label reads "Servidor: B (falhou: A)" and the tooltip
    // gives one line per failure. With no failures the tooltip is set to empty, which clears the
    // one of an earlier connection.
    QString text = QStringLiteral("Servidor: %1").arg(QString::fromStdString(inUse.server));
    QStringList failed, why;
    for (const net::ReachFailure& f : inUse.passedOver) {
        failed << QString::fromStdString(f.server);
        why << QString::fromStdString(net::ReachSentence(f));
    }
    if (!failed.isEmpty()) text += QStringLiteral(" (falhou: %1)").arg(failed.join(QStringLiteral(", ")));
    label.setText(text);
    label.setToolTip(why.join(QLatin1Char('\n')));
}

// The same for whoever started the host from a terminal or a script.
void ReportPassedOver(const net::ServerInUse& inUse) {
    // Writes nothing when the first server tried was the one that answered.
    for (const net::ReachFailure& f : inUse.passedOver) std::cerr << "rec-host: " << net::ReachSentence(f) << '\n';
}

}  // namespace

// The loader and the opener are given the member catalog_, not the parameter, which has been moved
// from by then. The session must already be logged in, as its operator goes into the title.
HostShell::HostShell(ModuleCatalog catalog, const net::Session& session, const QString& serverText)
    : catalog_(std::move(catalog)), loader_(catalog_), opener_(catalog_, loader_) {
    loader_.SetReleaser(ReleaseModuleWindows);
    mainWindow_ = new vcl::TMdiMainForm;
    // Closing the window then only hides it, and Shutdown stays the one that deletes it.
    mainWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    vcl::Application().SetMainForm(mainWindow_);

    const QString code = QString::fromStdString(session.operatorCode);
    const QString name = QString::fromStdString(session.operatorName);
    // Operator 07 named "Caixa" shows as "Caixa (07)"; with no name, or a name equal to the code,
    // the code stands alone instead of appearing twice.
    const QString operatorText = name.isEmpty() || name == code ? code : QStringLiteral("%1 (%2)").arg(name, code);
    mainWindow_->setWindowTitle(QStringLiteral("%1 - Operador: %2").arg(SystemName(), operatorText));
    vcl::Application().SetTitle(SystemName());

    BuildMenus();
    InstallHelpWindow();
    vcl::SetHelpTopic(mainWindow_, [] { return QStringLiteral("principal"); });
    // Answering false keeps the window open.
    mainWindow_->OnCloseQuery = [this] { return ConfirmQuit(); };
    auto* status = mainWindow_->statusBar();
    // The server in use, as each connection opens (after a failover too);
    // the list until one has.
    auto* server = new QLabel(status);
    server->setObjectName(QStringLiteral("lblServidor"));
    // The login may have connected before this window existed, and the listener below hears only
    // of later connections, so the last known server is asked for first.
    const net::ServerInUse known = net::LastServerInUse();
    if (known.server.empty()) {
        server->setText(QStringLiteral("Servidor: %1").arg(serverText));
    } else {
        ShowServerInUse(*server, known);
        ReportPassedOver(known);
    }
    status->addWidget(server);
    // The report to the terminal is written where the listener is called, but the label is changed
    // later, from the event loop of its own thread, as widgets require. `inUse` is copied into the
    // queued call because the reference is gone when it runs, and the label is tested both times
    // since the window can close in between.
    net::SetServerInUseListener([label = QPointer<QLabel>(server)](const net::ServerInUse& inUse) {
        ReportPassedOver(inUse);
        if (label) QMetaObject::invokeMethod(label, [label, inUse] {
            if (label) ShowServerInUse(*label, inUse);
        }, Qt::QueuedConnection);
    });
    status->addWidget(new QLabel(QStringLiteral("Operador: %1").arg(operatorText), status));
    QSize size(1200, 760);
    // Each side is limited on its own: an available area of 1366 by 728 gives a window of 1200 by
    // 728. Without a screen the full size stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    mainWindow_->resize(size);
}

// The failures returned here are dropped, though Shutdown has printed them; a caller that needs
// the list calls Shutdown first.
HostShell::~HostShell() {
    Shutdown();
}

// Needs mainWindow_ to exist already. The object names give each action a fixed handle that does
// not depend on its translated or accented text.
void HostShell::BuildMenus() {
    auto* bar = mainWindow_->menuBar();

    auto* modules = bar->addMenu(QStringLiteral("Mó&dulos"));
    modules->setObjectName(QStringLiteral("mnuModulos"));
    for (const auto& screen : catalog_.Screens()) {
        const QString code = QString::fromStdString(screen.code);
        auto* action = modules->addAction(
            QStringLiteral("%1 - %2").arg(code, QString::fromStdString(screen.caption)));
        action->setObjectName(QStringLiteral("mnuTela") + code);
        // The code is captured by value, because the action outlives this turn of the loop.
        connect(action, &QAction::triggered, this, [this, code] { OpenScreen(code); });
    }
    // An empty catalogue would otherwise start the menu with a line.
    if (!catalog_.Screens().empty()) modules->addSeparator();
    auto* ask = modules->addAction(QStringLiteral("&Abrir tela..."));
    ask->setObjectName(QStringLiteral("mnuAbrirTela"));
    ask->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(ask, &QAction::triggered, this, [this] { AskAndOpenScreen(); });
    modules->addSeparator();
    AddModuleItems(*modules, loader_, catalog_);

    auto* windows = bar->addMenu(QStringLiteral("&Janela"));
    windows->setObjectName(QStringLiteral("mnuJanela"));
    auto* area = mainWindow_->MdiArea();
    auto* cascade = windows->addAction(QStringLiteral("Em &cascata"));
    cascade->setObjectName(QStringLiteral("mnuCascata"));
    connect(cascade, &QAction::triggered, area, &QMdiArea::cascadeSubWindows);
    auto* tile = windows->addAction(QStringLiteral("&Lado a lado"));
    tile->setObjectName(QStringLiteral("mnuLadoALado"));
    connect(tile, &QAction::triggered, area, &QMdiArea::tileSubWindows);
    windows->addSeparator();
    auto* closeAll = windows->addAction(QStringLiteral("&Fechar todas"));
    closeAll->setObjectName(QStringLiteral("mnuFecharTodas"));
    connect(closeAll, &QAction::triggered, area, &QMdiArea::closeAllSubWindows);

    // A screen's own menus ("Manutenção") come after "Módulos".
    mainWindow_->SetChildMenusBefore(windows->menuAction());

    // An action straight on the bar, not a menu. It goes through the window's close, so it meets
    // the same ConfirmQuit question as the window's own close button.
    auto* quit = bar->addAction(QStringLiteral("&Sair"));
    quit->setObjectName(QStringLiteral("mnuSair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, mainWindow_, &QWidget::close);
}

// Hidden forms do not count, and with no visible one the answer is yes without asking. Otherwise
// the question lists the captions, as in "Clientes, Recibos".
bool HostShell::ConfirmQuit() const {
    QStringList open;
    for (const vcl::TForm* form : mainWindow_->MDIChildren())
        if (form->isVisible()) open << form->Caption();
    if (open.isEmpty()) return true;
    return vcl::CurrentInteraction().Confirm(
        QStringLiteral("Há telas abertas (%1). Sair do sistema fecha todas elas. Deseja sair?")
            .arg(open.join(QStringLiteral(", "))));
}

// An exception from the opener ends in RunGuarded and becomes false, so it never reaches Qt's
// event loop, which cannot carry one.
bool HostShell::OpenScreen(const QString& code) {
    const bool ok = vcl::RunGuarded([&] { opener_.Open(code.toStdString()); });
    // A screen that failed half way may have left the wait cursor on.
    if (!ok) vcl::Screen().SetCursor(vcl::crDefault);
    return ok;
}

void HostShell::AskAndOpenScreen() {
    const auto code = vcl::CurrentInteraction().AskText(QStringLiteral("Abrir tela"),
                                                        QStringLiteral("Código da tela:"), QString());
    // A cancelled question gives no value and a blank answer is dropped. Trimming is only for that
    // test: the code goes on as typed.
    if (code && !code->trimmed().isEmpty()) OpenScreen(*code);
}

// Returns what the loader could not unload. A second call returns an empty list even if the first
// had failures.
std::vector<std::string> HostShell::Shutdown() {
    if (shutDown_) return {};
    // Set before the work starts, so a call made while windows are being destroyed returns at
    // once.
    shutDown_ = true;
    net::SetServerInUseListener(nullptr);  // its label goes with the window

    // Windows run module code until they are gone, so they go first.
    vcl::Application().DestroyOwnedForms();
    // Guarded pointers on a list of our own: deleting one form can delete others it owns, which
    // then read as null, and deleting null does nothing.
    std::vector<QPointer<vcl::TForm>> remaining;
    for (auto* form : vcl::Screen().Forms()) remaining.emplace_back(form);
    for (auto& form : remaining) delete form.data();
    // Cleared before the window goes, so the application is not left pointing at a deleted form; a
    // main form set by someone else is left alone.
    if (vcl::Application().MainForm() == mainWindow_) vcl::Application().SetMainForm(nullptr);
    delete mainWindow_.data();

    // Last of all, since even the destructors of a module's forms are code inside that module.
    auto failures = loader_.UnloadAll();
    for (const auto& f : failures) std::cerr << f << '\n';
    return failures;
}

}  // namespace host
