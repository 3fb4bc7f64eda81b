/*
 * Builds the connection settings from REC_DB_ environment variables and an optional INI file, and
 * opens the Qt database they describe. FromEnvironment asks SettingSource for each key, checks the
 * text with the parsers and keeps the default of whatever is absent. What differs between engines,
 * such as their names and the opening itself, is passed on to the dialect object. Bad values throw
 * EDatabaseError.
 */
#include "sql/ConnectionSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <optional>
#include <string>

#include "rtl/Exceptions.h"
#include "sql/EngineDialect.h"

namespace sql {
namespace {

[[noreturn]] void Fail(const QString& message) { throw rtl::EDatabaseError(message.toStdString()); }

// Environment first, then the settings file, then nothing.
class SettingSource {
public:
    SettingSource() {
        const QString file = qEnvironmentVariable("REC_DB_SETTINGS");
        if (file.isEmpty()) return;
        // QSettings treats a missing file as an empty one, so without this test a mistyped path
        // would pass unnoticed.
        if (!QFileInfo(file).isReadable())
            Fail(QStringLiteral("Arquivo de configuração do banco não encontrado: %1").arg(file));
        ini_.emplace(file, QSettings::IniFormat);
    }

    // For PORT this looks at REC_DB_PORT, then at PORT in the file. A variable that is set but
    // empty still counts and hides the file's value.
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

// Both limits are allowed values. Blanks around the number are ignored, but other trailing text
// makes it invalid.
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

}  // namespace

// Compares with the names the dialects give, ignoring case and outer blanks. A new engine must be
// added to this list to be recognised.
Engine ParseEngine(const QString& name) {
    const QString n = name.trimmed().toLower();
    for (Engine engine : {Engine::SQLite, Engine::Firebird})
        if (n == QLatin1String(EngineName(engine))) return engine;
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
    // PASSWORD wins wherever it is set; the password file is then not even opened.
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
    if (auto v = source.Get("CACHE_MB")) s.cacheMb = ParseInt(*v, "CACHE_MB", 0, 65'536);
    return s;
}

// A configured size wins: 8 MB gives 8192 KB. At 0 the cache is a sixteenth of the file, held
// between 2 MB and 64 MB: a 320 MB file gives 20480 KB, a 16 MB file would give 1024 and is raised
// to 2048.
std::int64_t SQLiteCacheKb(const ConnectionSettings& settings, std::uint64_t fileBytes) {
    if (settings.cacheMb > 0) return std::int64_t{settings.cacheMb} * 1024;
    const std::int64_t kb = static_cast<std::int64_t>(fileBytes / 16 / 1024);
    return std::clamp<std::int64_t>(kb, 2 * 1024, 64 * 1024);
}

QString ConnectionSettings::Describe() const { return DialectOf(*this).Describe(*this); }

const char* EngineName(Engine engine) { return DialectOf(engine).Name(); }

// Qt replaces an existing connection when its name is added again, which would pull it from under
// its user, so a name in use is refused.
QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName) {
    if (QSqlDatabase::contains(connectionName))
        Fail(QStringLiteral("Conexão já aberta com o nome %1").arg(connectionName));
    return DialectOf(settings).Open(settings, connectionName);
}

}  // namespace sql
