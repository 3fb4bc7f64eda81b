/*
 * Turns engine and dialect names into their enum values and back, chooses the SQLite cache size,
 * and passes opening and describing on to the EngineDialect that fits the settings. Names are read
 * without regard to case or surrounding blanks, and an unknown one throws.
 */
#include "sql/ConnectionSettings.h"

#include <QStringList>
#include <algorithm>

#include "rtl/Exceptions.h"
#include "sql/DatabaseSettingsReader.h"
#include "sql/EngineDialect.h"

namespace sql {
namespace {

[[noreturn]] void Fail(const QString& message) { throw rtl::EDatabaseError(message.toStdString()); }

}  // namespace

Engine ParseEngine(const QString& name) {
    const QString n = name.trimmed().toLower();
    QStringList names;
    for (const EngineDialect* dialect : AllDialects()) {
        // The accepted names come from AllDialects, so a new engine is recognised once it is
        // listed there. The input is in lower case, so Name() must be as well.
        if (n == QLatin1String(dialect->Name())) return dialect->GetEngine();
        names << QLatin1String(dialect->Name());
    }
    Fail(QStringLiteral("Tipo de banco de dados desconhecido: %1 (use %2)").arg(name, names.join(QStringLiteral(" ou "))));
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

ConnectionSettings ConnectionSettings::FromEnvironment() { return DatabaseSettingsReader().Read(); }

// A configured cacheMb wins. Otherwise the cache is a sixteenth of the file, held between 2 MB and
// 64 MB: a 160 MB file gives 10240 KB, one under 32 MB gives 2048 and one over 1 GB gives 65536.
std::int64_t SQLiteCacheKb(const ConnectionSettings& settings, std::uint64_t fileBytes) {
    if (settings.cacheMb > 0) return std::int64_t{settings.cacheMb} * 1024;
    const std::int64_t kb = static_cast<std::int64_t>(fileBytes / 16 / 1024);
    return std::clamp<std::int64_t>(kb, 2 * 1024, 64 * 1024);
}

QString ConnectionSettings::Describe() const { return DialectOf(*this).Describe(*this); }

const char* EngineName(Engine engine) { return DialectOf(engine).Name(); }

QSqlDatabase OpenDatabase(const ConnectionSettings& settings, const QString& connectionName) {
    // Qt would replace a connection of the same name and leave its present users with a dead one,
    // so a duplicate is refused.
    if (QSqlDatabase::contains(connectionName))
        Fail(QStringLiteral("Conexão já aberta com o nome %1").arg(connectionName));
    return DialectOf(settings).Open(settings, connectionName);
}

}  // namespace sql
