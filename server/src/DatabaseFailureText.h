#pragma once
#include <string>

#include "rtl/Exceptions.h"
#include "sql/EngineDialect.h"

namespace srv {

// The kind of a database failure; Other for one the dialect did not classify.
sql::FailureKind FailureKindOf(const rtl::EDatabaseError& error);

// The database cannot be used just now (the connection to it is lost, or
// another program holds it past the wait): nothing was done, and the same
// call may succeed a moment later.
bool IsDatabaseUnavailable(sql::FailureKind kind);

// What the desktop is told about a database failure of `method`: Portuguese
// words for its kind. The engine's own text (English, with table names)
// belongs in the server log only.
std::string DatabaseFailureText(sql::FailureKind kind, const std::string& method);

}  // namespace srv
