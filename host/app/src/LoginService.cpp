/*
 * Carries out a login in three steps: check that the details are complete, log in at the
 * application server, then open the shared database. The process-wide values (server address,
 * operator and session) are written only after all three succeed, so a failed attempt leaves those
 * of an earlier login in place. Failures leave as rtl::Exception with text for the person.
 */
#include "host/LoginService.h"

#include <QFileInfo>
#include <optional>

#include "korvane/HostContext.h"
#include "rtl/Exceptions.h"
#include "sql/DBGeral.h"
#include "sql/EngineDialect.h"

namespace host {
namespace {

[[noreturn]] void Fail(const QString& message) { throw rtl::Exception(message.toStdString()); }

// Works on a copy. A relative file is fixed against the current directory now, so that a later
// change of directory cannot make the same settings mean another file: "dados/rec.db" in /srv
// becomes "/srv/dados/rec.db".
sql::ConnectionSettings DatabaseSettings(const LoginDetails& login) {
    auto settings = login.database;
    if (sql::DialectOf(settings).IsFileDatabase())
        settings.path = QFileInfo(settings.path).absoluteFilePath();
    else
        settings.host = settings.host.trimmed();
    return settings;
}

// Points the shared connection at `settings` and opens it on this thread, so
// a wrong path or password shows up at login and not in the first screen.
void OpenSharedDatabase(const sql::ConnectionSettings& settings) {
    // Configure overwrites the shared settings before anything is known to work, so the old ones
    // are kept aside to be put back on failure.
    std::optional<sql::ConnectionSettings> previous;
    if (sql::dtmDBGeral.Configured()) previous = sql::dtmDBGeral.Settings();
    try {
        sql::dtmDBGeral.Configure(settings);
        sql::dtmDBGeral.Current();
    } catch (const std::exception& e) {
        // Only the settings are restored; no connection is opened here.
        if (previous) sql::dtmDBGeral.Configure(*previous);
        Fail(QString::fromStdString(e.what()));
    }
}

}  // namespace

// Gives the sentence for the first thing missing, or an empty string when the login can be tried.
// The password is not trimmed, as spaces may be part of it. `path` is required for both kinds of
// database, since for a server it holds the database's name; an empty database host is accepted.
QString MissingForLogin(const LoginDetails& login) {
    if (login.serverHost.trimmed().isEmpty()) return QStringLiteral("Informe o endereço do servidor.");
    if (login.serverPort < 1 || login.serverPort > 65535) return QStringLiteral("Informe a porta do servidor.");
    if (login.operatorCode.trimmed().isEmpty()) return QStringLiteral("Informe o operador.");
    if (login.password.isEmpty()) return QStringLiteral("Informe a senha.");
    const auto& db = login.database;
    if (db.path.trimmed().isEmpty())
        return sql::DialectOf(db).IsFileDatabase() ? QStringLiteral("Informe o arquivo do banco de dados.")
                                                   : QStringLiteral("Informe o banco de dados do Firebird.");
    if (!sql::DialectOf(db).IsFileDatabase() && db.user.trimmed().isEmpty())
        return QStringLiteral("Informe o usuário do banco de dados.");
    return {};
}

// Blocks until the server and the database have answered, and throws if either fails.
net::Session LogIn(const LoginDetails& login) {
    if (const QString missing = MissingForLogin(login); !missing.isEmpty()) Fail(missing);

    const std::string host = login.serverHost.trimmed().toStdString();
    const std::string operatorCode = login.operatorCode.trimmed().toStdString();
    net::Session session;
    try {
        // `host` may be a whole list of servers, with the port beside it as the default.
        session = net::Login(host, login.serverPort, operatorCode, login.password.toStdString());
    } catch (const net::EAuthError& e) {
        Fail(QString::fromStdString(e.Message()));
    } catch (const rtl::Exception& e) {
        // The message already says which server failed and what to check;
        // the details stay for support.
        throw rtl::Exception(e.Message(), e.Details());
    }

    OpenSharedDatabase(DatabaseSettings(login));

    korvane::WebURL = host;
    korvane::WebPort = login.serverPort;
    // The server's spelling of the operator wins; the typed one serves when it sends none.
    korvane::Operador = session.operatorCode.empty() ? operatorCode : session.operatorCode;
    net::SetCurrentSession(session);
    return session;
}

}  // namespace host
