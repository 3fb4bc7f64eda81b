#pragma once
#include <cstdint>
#include <string>

#include "net/Message.h"
#include "net/Protocol.h"

namespace srv {

// A response whose error element says why the call itself failed.
inline net::Response ErrorResponse(std::uint32_t id, net::ErrorCode code, const std::string& message) {
    net::Response r;
    r.id = id;
    r.error = net::CallError{static_cast<std::int64_t>(code), message};
    return r;
}

}  // namespace srv
