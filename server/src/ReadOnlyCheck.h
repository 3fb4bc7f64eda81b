#pragma once
#include <optional>
#include <string>

#include "sql/ConnectionSettings.h"

namespace srv {

// Why the server could not write to its database (every deletion would then
// fail), or nullopt when it can. Called at start-up, after the workers have
// opened their connections.
std::optional<std::string> ReadOnlyReason(const sql::ConnectionSettings& database);

}  // namespace srv
