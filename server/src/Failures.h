#pragma once
#include <string>

#include "net/Protocol.h"
#include "rtl/Exceptions.h"

namespace srv {

// The server's work failed for a reason the user must see (no access, a
// deletion that is blocked, bad input): it goes back inside the result.
class WorkFailure : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A row the caller sent no longer matches the database (deleted or changed
// since it was loaded, or sent without the values to tell): answered with
// the out-of-date status, so the caller reloads.
class OutOfDateFailure : public WorkFailure {
public:
    using WorkFailure::WorkFailure;
};

// The call itself is wrong (arity, types, unknown method, no handshake): it
// goes back in the response's error element.
class CallFailure : public rtl::Exception {
public:
    CallFailure(net::ErrorCode code, const std::string& message) : rtl::Exception(message), code_(code) {}
    net::ErrorCode Code() const { return code_; }

private:
    net::ErrorCode code_;
};

}  // namespace srv
