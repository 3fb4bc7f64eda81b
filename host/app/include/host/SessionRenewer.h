#pragma once
#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "host/HostOptions.h"
#include "net/Session.h"

class QMainWindow;

namespace host {

// Re-login instead of a dead screen. Installed as the process's session
// renewal: when a server refuses the session (expired or revoked), the login
// window opens with the server, operator and database of the last login and
// asks only for the password; the refused call is then repeated.
//
// Cancelling shows one message and leaves every screen as it was; further
// refusals are then declined silently (no window and no message per row
// moved) until the user asks for "Entrar novamente..." in the "Sessão" menu.
class SessionRenewer : public QObject {
    Q_OBJECT
public:
    explicit SessionRenewer(LoginDetails lastLogin, QObject* parent = nullptr);
    ~SessionRenewer() override;

    // The last login's details (the password is never kept).
    void SetLastLogin(const LoginDetails& login);
    // Adds the "Sessão" menu ("Entrar novamente...") to the main window.
    void AttachTo(QMainWindow& mainWindow);

    // What the connection asks: a new session, or nullopt when declined.
    std::optional<net::Session> Renew(const QString& refusal);
    // "Entrar novamente...": the login window whatever happened before.
    bool LogInAgain();
    bool Declined() const { return declined_; }

private:
    std::optional<net::Session> AskPassword(const QString& notice);

    LoginDetails last_;
    bool declined_ = false;
    bool asking_ = false;
};

}  // namespace host
