#pragma once
#include <QString>

#include "sql/ConnectionSettings.h"

namespace sql {

// One Portuguese sentence for an engine failure the user can act on: a
// database server that cannot be reached, a refused user, a database that is
// not there, a lost connection, a missing permission. It says which server or
// object, and what to check. Empty for any other failure (the caller keeps
// the driver's text, which other code may match on).
QString DescribeEngineFailure(const QString& driverText, const ConnectionSettings* settings);

// The sentence when there is one, otherwise "`context`: driver text".
std::string EngineFailureMessage(const QString& context, const QString& driverText,
                                 const ConnectionSettings* settings = nullptr);

}  // namespace sql
