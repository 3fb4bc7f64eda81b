#pragma once
#include <string>

#include "rtl/Variant.h"

namespace net {

// The result convention of the application server's methods: every result
// is [status, message, payload]. Status 0 is success and the payload is what
// the caller uses; any other status is a failure of the server's work whose
// message is for the user.
struct ServerResult {
    bool ok = false;
    std::string message;
    rtl::Variant payload;
};

// Throws rtl::ENetError when `result` does not follow the convention, so a
// malformed answer is never taken for success.
ServerResult ParseServerResult(const rtl::Variant& result);

rtl::Variant MakeOkResult(rtl::Variant payload);
rtl::Variant MakeFailResult(const std::string& message, std::int64_t status = 1);

}  // namespace net
