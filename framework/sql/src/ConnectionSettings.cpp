#include "sql/ConnectionSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>
#include <string>
#include <sqlite3.h>

#include "rtl/Exceptions.h"
#include "sql/SQLiteDialect.h"

namespace sql {
namespace {

[[noreturn]] void Fail(const QString& message) { throw rtl::EDatabaseError(message.toStdString()); }

// Environment first, then the settings file, then nothing.
class SettingSource {
public:
    SettingSource() {
        const QString file = qEnvironmentVariable("REC_DB_SETTINGS");
        if (file.isEmpty()) return;
        if (!QFileInfo(file).isReadable())
            Fail(QStringLiteral("Arquivo de configuração do banco não encontrado: %1").arg(file));
        ini_.emplace(file, QSettings::IniFormat);
    }

    std::optional<QString> Get(const char* key) const {
        const QByteArray envName = QByteArray("REC_DB_") + key;
        if (qEnvironmentVariableIsSet(envName.constData()))
            return qEnvironmentVariable(envName.constData());
        if (ini_ && ini_->contains(QString::fromLatin1(key)))
            return ini_->value(QString::fromLatin1(key)).toString();
        return std::nullopt;
    }

private:
    std::optional<QSettings> ini_;
};

int ParseInt(const QString& text, const char* key, int min, int max) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        Fail(QStringLiteral("Valor inválido para REC_DB_%1: %2").arg(QLatin1String(key), text));
    return value;
}

QString ReadPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Não foi possível ler o arquivo de senha do banco: %1").arg(path));
    // First line only, so a trailing newline is not part of the password.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

QString DriverMessage(const QSqlError& error) {
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("erro desconhecido") : text;
}

QSqlDatabase OpenSQLite(const ConnectionSettings& s, const QString& name) {
    if (s.path.isEmpty()) Fail(QStringLiteral("Caminho do banco de dados SQLite não informado."));
    if (!s.createIfMissing && !QFileInfo::exists(s.path))
        Fail(QStringLiteral("Banco de dados não encontrado: %1").arg(s.path));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(s.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.busyTimeoutMs));
    if (!db.open()) {
        const QString message = DriverMessage(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        Fail(QStringLiteral("Falha ao abrir o banco de dados %1: %2").arg(s.path, message));
    }
    const QVariant driverHandle = db.driver()->handle();
    if (!driverHandle.isValid() || qstrcmp(driverHandle.typeName(), "sqlite3*") != 0) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        Fail(QStringLiteral("Driver SQLite sem acesso à conexão nativa."));
    }
    sqlite3* handle = *static_cast<sqlite3* const*>(driverHandle.constData());
    try {
        RegisterDialectObjects(handle);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    // WAL lets the desktop read while the server writes; NORMAL sync is safe
    // under WAL (a crash may lose the last commit, never corrupt).
    // Reads through mmap skip a system call per page and share the OS cache
    // between connections.
    const std::string mmap = "PRAGMA mmap_size=" + std::to_string(static_cast<long long>(s.mmapMb) * 1024 * 1024);
    for (const std::string& pragma : {std::string("PRAGMA journal_mode=WAL"), std::string("PRAGMA foreign_keys=ON"),
                                      std::string("PRAGMA synchronous=NORMAL"), mmap}) {
        char* error = nullptr;
        if (sqlite3_exec(handle, pragma.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : "?");
            sqlite3_free(error);
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            Fail(QStringLiteral("Falha ao configurar o banco de dados %1: %2").arg(s.path, message));
        }
    }
    return db;
}

QSqlDatabase OpenFirebird(const ConnectionSettings& s, const QString& name) {
    if (s.path.isEmpty()) Fail(QStringLiteral("Banco de dados Firebird não informado."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(name);
        Fail(QStringLiteral("Driver Firebird (QIBASE) não disponível."));
    }
    db.setHostName(s.host);
    if (!s.host.isEmpty()) db.setPort(s.port);
    db.setDatabaseName(s.path);
    db.setUserName(s.user);
    db.setPassword(s.password);
    // The role goes into the driver's option string: an identifier only, so
    // it cannot add options of its own.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!s.role.isEmpty() && !identifier.match(s.role).hasMatch())
        Fail(QStringLiteral("Nome de papel (role) inválido: %1").arg(s.role));
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    if (!s.role.isEmpty()) options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + s.role;
    db.setConnectOptions(options);
    if (!db.open()) {
        const QString message = DriverMessage(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        Fail(QStringLiteral("Falha ao conectar ao banco de dados %1: %2").arg(s.Describe(), message));
    }
    return db;
}

}  // namespace

Engine ParseEngine(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("sqlite")) return Engine::SQLite;
    if (n == QLatin1String("firebird")) return Engine::Firebird;
    Fail(QStringLiteral("Tipo de banco de dados desconhecido: %1 (use sqlite ou firebird)").arg(name));
}

Dialect ParseDialect(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("oracle")) return Dialect::Oracle;
    if (n == QLatin1String("mssql")) return Dialect::MSSQL;
    if (n == QLatin1String("interbase")) return Dialect::InterBase;
    if (n == QLatin1String("sqlite")) return Dialect::SQLite;
    Fail(QStringLiteral("Dialeto de banco de dados desconhecido: %1").arg(name));
}

const char* DialectName(Dialect dialect) {
    switch (dialect) {
    case Dialect::Oracle: return "oracle";
    case Dialect::MSSQL: return "mssql";
    case Dialect::InterBase: return "interbase";
    case Dialect::SQLite: return "sqlite";
    }
    return "?";
}

ConnectionSettings ConnectionSettings::FromEnvironment() {
    const SettingSource source;
    ConnectionSettings s;
    if (auto v = source.Get("ENGINE")) s.engine = ParseEngine(*v);
    if (auto v = source.Get("PATH")) s.path = *v;
    if (auto v = source.Get("HOST")) s.host = *v;
    if (auto v = source.Get("PORT")) s.port = ParseInt(*v, "PORT", 1, 65535);
    if (auto v = source.Get("USER")) s.user = *v;
    if (auto v = source.Get("ROLE")) s.role = *v;
    if (auto v = source.Get("PASSWORD")) {
        s.password = *v;
    } else if (auto f = source.Get("PASSWORD_FILE")) {
        s.password = ReadPasswordFile(*f);
    }
    // Both engines run the InterBase-family texts.
    s.dialect = Dialect::InterBase;
    if (auto v = source.Get("DIALECT")) s.dialect = ParseDialect(*v);
    if (auto v = source.Get("BUSY_TIMEOUT_MS"))
        s.busyTimeoutMs = ParseInt(*v, "BUSY_TIMEOUT_MS", 0, 3'600'000);
    if (auto v = source.Get("MMAP_MB")) s.mmapMb = ParseInt(*v, "MMAP_MB", 0, 1'048'576);
    return s;
}

QString ConnectionSettings::Describe() const {
    if (engine == Engine::SQLite) return QStringLiteral("sqlite:%1").arg(path);
    QString text = QStringLiteral("firebird:%1@%2:%3/%4")
                       .arg(user, host.isEmpty() ? QStringLiteral("(local)") : host)
                       .arg(port)
                       .arg(path);
    if (!role.isEmpty()) text += QStringLiteral(" role %1").arg(role);
    return text;
}

QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName) {
    if (QSqlDatabase::contains(connectionName))
        Fail(QStringLiteral("Conexão já aberta com o nome %1").arg(connectionName));
    return settings.engine == Engine::SQLite ? OpenSQLite(settings, connectionName)
                                             : OpenFirebird(settings, connectionName);
}

}  // namespace sql
