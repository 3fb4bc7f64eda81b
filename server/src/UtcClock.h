#pragma once
#include <chrono>
#include <cmath>
#include <cstdint>

#include "rtl/DateTime.h"

namespace srv {

// Times the servers share through the database (session expiries,
// idempotency records) are UTC to the second, so servers in other time zones
// agree on them.
inline std::int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline rtl::TDateTime UtcAt(std::int64_t unixSeconds) {
    return rtl::TDateTime(25569.0 + static_cast<double>(unixSeconds) / 86400.0);
}

inline std::int64_t UnixSecondsAt(rtl::TDateTime utc) { return std::llround((utc.Value() - 25569.0) * 86400.0); }

}  // namespace srv
