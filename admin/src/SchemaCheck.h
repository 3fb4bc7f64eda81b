#pragma once
#include <string>

#include "sql/ConnectionSettings.h"

namespace admin {

// The schema version of the database `settings` name, read through the query
// layer. A version older than this program's is refused with a sentence that
// starts with `subject` ("O banco X", "A cópia X") and ends with `advice`.
int RequireUsableSchema(const sql::ConnectionSettings& settings, const std::string& subject,
                        const std::string& advice);

}  // namespace admin
