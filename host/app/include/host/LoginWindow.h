#pragma once
#include <QDialog>
#include <functional>

#include "host/HostOptions.h"
#include "sql/EngineDialect.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QPushButton;

namespace host {

// The login window: application server, operator and password, and the
// database the screens read (an SQLite file or a Firebird server). "Entrar"
// hands the details to `attempt`; when it raises, the message is shown
// through the Interaction seam and the window stays open.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    using Attempt = std::function<void(const LoginDetails&)>;
    LoginWindow(const LoginDetails& initial, Attempt attempt, QWidget* parent = nullptr);

    LoginDetails Details() const;
    void SetDetails(const LoginDetails& details);
    // What clicking "Entrar" does; true when the login went through.
    bool TryLogin();
    // For a new login in the middle of work: the operator cannot change.
    void LockOperator();
    // A line above the fields saying why the window opened.
    void SetNotice(const QString& text);

private:
    void BrowseDatabase();
    void EngineChanged();
    // The engine the "Tipo" list names (by the dialect's Name()).
    const sql::EngineDialect& ChosenEngine() const;

    Attempt attempt_;
    QLineEdit* edtServidor_;
    QSpinBox* spnPorta_;
    QLineEdit* edtOperador_;
    QLineEdit* edtSenha_;
    QComboBox* cmbBanco_;
    QStackedWidget* pgsBanco_;
    QWidget* filePage_;    // a database file on this machine
    QWidget* serverPage_;  // a database server to log in to
    QLineEdit* edtArquivo_;
    QLineEdit* edtFbServidor_;
    QSpinBox* spnFbPorta_;
    QLineEdit* edtFbBanco_;
    QLineEdit* edtFbUsuario_;
    QLineEdit* edtFbSenha_;
    QPushButton* btnEntrar_;
    QPushButton* btnDetalhes_;
    QLabel* lblAviso_;
    // Settings of the connection the window does not show (dialect, role...).
    sql::ConnectionSettings hiddenDatabase_;
};

}  // namespace host
