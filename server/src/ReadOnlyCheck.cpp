/*
 * Passes the question on to the dialect of the configured engine.
 */
#include "ReadOnlyCheck.h"

#include "sql/EngineDialect.h"

namespace srv {

std::optional<std::string> ReadOnlyReason(const sql::ConnectionSettings& database) {
    return sql::DialectOf(database).ReadOnlyReason(database);
}

}  // namespace srv
