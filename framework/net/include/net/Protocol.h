#pragma once
#include <cstdint>

// Names and numbers of the wire protocol between TNetConnection and the
// application server (docs/protocol.md).
namespace net {

inline constexpr std::int64_t kProtocolVersion = 1;

// Message types, the first element of every message.
inline constexpr std::int64_t kRequest = 0;
inline constexpr std::int64_t kResponse = 1;

// The calls a connection may open with. Everything else needs a Hello
// that succeeded first.
// [version, operator, password, deviceToken] gives [token, operatorName,
// ttlSeconds, newDeviceToken]; the older form without deviceToken is
// answered without newDeviceToken.
inline constexpr const char* kLoginMethod = "Login";
inline constexpr const char* kHelloMethod = "Hello";
// Ends a session: [version, operator, token], answered with nil; the
// connection is closed after it.
inline constexpr const char* kLogoutMethod = "Logout";
// Answered by the server itself after the handshake, with its arguments as
// the result: a liveness check that touches no database.
inline constexpr const char* kPingMethod = "Ping";
// Answered by the server itself, before or after the handshake, touching
// nothing private: [version] gives [schema version of the database (nil when
// it cannot be read), whether the database answers, seconds up]. A
// connection not identified is closed after the answer.
inline constexpr const char* kStatusMethod = "Status";

// Credential kinds a Hello may carry.
inline constexpr const char* kCredentialToken = "token";
inline constexpr const char* kCredentialPassword = "password";

// Codes of the error element of a response: the call itself failed.
enum class ErrorCode : std::int64_t {
    Protocol = 1,        // malformed, oversized or unexpected message
    Unauthenticated = 2, // no handshake, or credentials refused
    UnknownModule = 3,   // ServerName names no module of this server
    UnknownMethod = 4,
    BadArguments = 5,    // wrong arity or wrong types
    Unavailable = 6,     // the server is shutting down
    Internal = 7,        // the server failed without a message for the user
    DatabaseUnavailable = 8,  // the database cannot be used just now; nothing was done, try again later
    Throttled = 9,       // a login refused unchecked: too many attempts; try again later
};

}  // namespace net
