#pragma once
#include <cstdint>

#include "sql/EngineDialect.h"

namespace sql {

// The codes of a Firebird status vector (ISC_STATUS*, as the client library
// fills it): every ISC code and every operating-system error number in it.
NativeError FirebirdStatusError(const std::intptr_t* status);

}  // namespace sql
