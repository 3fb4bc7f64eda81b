#pragma once
// The private Firebird server the suites run against, as
// scripts/firebird-server.sh describes it in REC_FB_* variables.
#include <string>

#include "sql/ConnectionSettings.h"

namespace fbtest {

std::string Env(const char* name);
// The first REC_FB_* variable that is missing, or empty when all are set.
std::string MissingSetting();
// The administrator on the database file `path` (a full path on the server).
sql::ConnectionSettings AdminSettings(const std::string& path);

}  // namespace fbtest
