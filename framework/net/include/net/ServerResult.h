#pragma once
#include <cstdint>
#include <string>

#include "rtl/Variant.h"

namespace net {

// The result convention of the application server's methods: every result
// is [status, message, payload]. Status 0 is success and the payload is what
// the caller uses; any other status is a failure of the server's work whose
// message is for the user.
struct ServerResult {
    bool ok = false;
    std::int64_t status = 1;
    std::string message;
    rtl::Variant payload;
};

// The failure status telling that what the caller loaded is out of date: a
// row it sent was deleted or changed by someone else since, or cannot be
// compared. The caller reloads before the user works on.
constexpr std::int64_t kStatusOutOfDate = 2;
// The failure status telling that the database cannot be used just now
// (lost, or held by another program): nothing was done; the same call may
// succeed a moment later.
constexpr std::int64_t kStatusDatabaseUnavailable = 3;

// Throws rtl::ENetError when `result` does not follow the convention, so a
// malformed answer is never taken for success.
ServerResult ParseServerResult(const rtl::Variant& result);

rtl::Variant MakeOkResult(rtl::Variant payload);
rtl::Variant MakeFailResult(const std::string& message, std::int64_t status = 1);

}  // namespace net
