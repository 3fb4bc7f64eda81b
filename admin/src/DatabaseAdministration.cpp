#include "DatabaseAdministration.h"

#include "FirebirdAdministration.h"
#include "SQLiteAdministration.h"
#include "rtl/Exceptions.h"

namespace admin {

std::unique_ptr<DatabaseAdministration> AdministrationOf(const sql::ConnectionSettings& settings) {
    // A copy is taken by each engine's own means, not by statements.
    switch (settings.engine) {
    case sql::Engine::SQLite: return std::make_unique<SQLiteAdministration>(settings);
    case sql::Engine::Firebird: return std::make_unique<FirebirdAdministration>(settings);
    }
    throw rtl::Exception(std::string("Sem cópia de segurança para o banco ") + sql::EngineName(settings.engine) + ".");
}

}  // namespace admin
