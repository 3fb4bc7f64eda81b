#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sql/EngineDialect.h"

namespace sql {

// What a Firebird status vector (ISC_STATUS*, as the client library fills
// it) says of a failure: every ISC code and every operating-system error
// number in it.
struct FirebirdStatus {
    std::vector<long> codes;
    std::vector<long> systemErrors;
};
FirebirdStatus ReadFirebirdStatus(const std::intptr_t* status);

// What the failure means; the most specific code decides.
FailureKind ClassifyFirebirdStatus(const FirebirdStatus& status);

// Throws sql::EEngineError with `message`, the kind, and the first ISC code.
[[noreturn]] void FailWithFirebirdStatus(const std::string& message, const std::intptr_t* status);

}  // namespace sql
