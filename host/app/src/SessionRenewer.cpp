/*
 * Asks for the password again when the server refuses the session, and offers the same from the
 * "Sessão" menu. The network layer calls Renew through a registered handler and gets the new
 * session as its result, while the menu path installs the session itself. Both go through
 * AskPassword, and cancelling a renewal stops further automatic questions until a login from the
 * menu succeeds.
 */
#include "host/SessionRenewer.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "host/LoginService.h"
#include "host/LoginWindow.h"
#include "vcl/Interaction.h"

namespace host {

SessionRenewer::SessionRenewer(LoginDetails lastLogin, QObject* parent) : QObject(parent) {
    SetLastLogin(lastLogin);
    net::SetSessionRenewal([this](const std::string& refusal) { return Renew(QString::fromStdString(refusal)); });
}

// The registered handler captured this object, so it is withdrawn before the object goes.
SessionRenewer::~SessionRenewer() { net::SetSessionRenewal({}); }

void SessionRenewer::SetLastLogin(const LoginDetails& login) {
    last_ = login;
    last_.password.clear();
}

void SessionRenewer::AttachTo(QMainWindow& mainWindow) {
    // Before "Sair", so quitting stays the bar's last command.
    auto* bar = mainWindow.menuBar();
    auto* menu = new QMenu(QStringLiteral("S&essão"), bar);
    menu->setObjectName(QStringLiteral("mnuSessao"));
    QAction* quit = nullptr;
    for (QAction* action : bar->actions())
        if (action->objectName() == QLatin1String("mnuSair")) quit = action;
    if (quit) bar->insertMenu(quit, menu);
    else bar->addMenu(menu);
    auto* again = menu->addAction(QStringLiteral("&Entrar novamente..."));
    again->setObjectName(QStringLiteral("mnuEntrarNovamente"));
    connect(again, &QAction::triggered, this, [this] { LogInAgain(); });
}

std::optional<net::Session> SessionRenewer::Renew(const QString& refusal) {
    // The login window runs its own event loop, so another refused call can arrive while it is
    // open; asking_ keeps a second window from appearing.
    if (declined_ || asking_) return std::nullopt;
    auto session = AskPassword(refusal);
    if (!session) {
        declined_ = true;
        vcl::CurrentInteraction().ShowMessage(
            vcl::MessageKind::Information,
            QStringLiteral("Login cancelado: as telas abertas continuam como estavam, mas não buscam nem gravam "
                           "dados até você entrar novamente pelo menu Sessão > Entrar novamente."));
    }
    return session;
}

bool SessionRenewer::LogInAgain() {
    // declined_ is not tested, since here the user asked for the login.
    if (asking_) return false;
    auto session = AskPassword(QString());
    if (!session) return false;
    declined_ = false;
    net::SetCurrentSession(*session);
    return true;
}

std::optional<net::Session> SessionRenewer::AskPassword(const QString& notice) {
    asking_ = true;
    std::optional<net::Session> session;
    LoginDetails used;
    // If LogIn throws, neither variable changes, so a failed attempt is never remembered as the
    // last login.
    LoginWindow window(last_, [&](const LoginDetails& details) {
        session = LogIn(details);
        used = details;
    });
    window.LockOperator();
    if (!notice.isEmpty()) window.SetNotice(notice);
    const bool accepted = window.exec() == QDialog::Accepted;
    asking_ = false;
    if (!accepted || !session) return std::nullopt;
    SetLastLogin(used);
    return session;
}

}  // namespace host
