#pragma once
#include <stdexcept>
#include <string>
#include <utility>

namespace rtl {

// A failure that carries a message for the user and, apart, the details
// for whoever supports them (program names, system codes), which the user
// sees only on asking.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    Exception(const std::string& message, std::string details)
        : std::runtime_error(message), details_(std::move(details)) {}
    std::string Message() const { return what(); }
    const std::string& Details() const { return details_; }

private:
    std::string details_;
};

// The silent abort: raised after a message has already been shown, so the
// outermost handler ends the operation without showing anything more.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// A failure of a call to the application server itself (transport, protocol,
// time-out), as opposed to a failure that the server reports in its result.
class ENetError : public Exception {
public:
    using Exception::Exception;
};

// The server could not do the call just now (its database is unavailable):
// nothing was done, and the same call may succeed a moment later.
class EUnavailable : public ENetError {
public:
    using ENetError::ENetError;
};

// A failure of the database or of a query on it.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// Malformed, truncated or oversized encoded data (packets, messages).
class EDecodeError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace rtl
