#pragma once
#include <map>
#include <string>

#include "sql/ConnectionSettings.h"

namespace admin {

// The database options every program takes (sql::DatabaseSettingsReader):
// REC_DB_* and the file that --db-settings (or REC_DB_SETTINGS) names,
// overridden by the --db-* options given (names without the dashes, as keys
// of `given`).
bool IsDatabaseOption(const std::string& name);
std::string DatabaseOptionsHelp();
sql::ConnectionSettings ReadDatabaseSettings(const std::map<std::string, std::string>& given);

}  // namespace admin
