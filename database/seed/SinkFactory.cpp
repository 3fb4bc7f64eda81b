/*
 * Picks the bulk loader for the engine named in the connection settings. CreateDatabase searches a
 * small table of engines and factory functions, so supporting another engine takes one more
 * function and one more entry.
 */
#include "SinkFactory.h"

#include "FirebirdSink.h"
#include "SQLiteSink.h"
#include "rtl/Exceptions.h"

namespace seed {
namespace {

using Factory = std::unique_ptr<DatabaseSink> (*)(const sql::ConnectionSettings&, bool);

std::unique_ptr<DatabaseSink> MakeSQLite(const sql::ConnectionSettings& s, bool replace) {
    // SQLite needs only the file path, while Firebird takes the whole settings.
    return std::make_unique<SQLiteSink>(s.path.toStdString(), replace);
}
std::unique_ptr<DatabaseSink> MakeFirebird(const sql::ConnectionSettings& s, bool replace) {
    return std::make_unique<FirebirdSink>(s, replace);
}

// Bulk loading is not a statement-level difference but a loader per engine.
const std::pair<sql::Engine, Factory> kFactories[] = {
    {sql::Engine::SQLite, MakeSQLite},
    {sql::Engine::Firebird, MakeFirebird},
};

}  // namespace

std::unique_ptr<DatabaseSink> CreateDatabase(const sql::ConnectionSettings& settings, bool replace) {
    for (const auto& [engine, make] : kFactories)
        if (engine == settings.engine) return make(settings, replace);
    // Reached when no entry matches the engine.
    throw rtl::EDatabaseError(std::string("Sem carga de dados para o banco ") + sql::EngineName(settings.engine));
}

}  // namespace seed
