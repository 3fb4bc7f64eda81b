#pragma once
// Request frames of rec-server's protocol, written by hand for the load
// generator, and what makes an answer a success.
#include <cstdint>
#include <string>

#include "net/Message.h"
#include "net/Session.h"
#include "rtl/Variant.h"

namespace bench {

// A whole frame (header and message) asking `method` with `params`.
std::string RequestFrame(std::uint32_t id, const std::string& method, const rtl::VariantArray& params);

// The Hello that identifies a connection of `module` with `session`'s token.
std::string HelloFrame(std::uint32_t id, const std::string& module, const net::Session& session);

// The answer carries no call error; and for a module's method, its result
// says success (status 0). `why` gets the message otherwise.
bool CallSucceeded(const net::Response& response, std::string& why);
bool WorkSucceeded(const net::Response& response, std::string& why);

}  // namespace bench
