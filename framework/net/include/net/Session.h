#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rtl/Exceptions.h"

namespace net {

// A logged-in operator: what a login returns and what every connection's
// handshake presents. The token is a secret: never log or show it.
struct Session {
    std::string operatorCode;
    std::string operatorName;
    std::string token;
    std::int64_t expiresInSeconds = 0;  // as the server said at login
};

// The server refused the credentials (wrong password, unknown operator,
// expired or unknown session). Its message is for the user.
class EAuthError : public rtl::ENetError {
public:
    using rtl::ENetError::ENetError;
};

// Logs in at the application server and returns the session. Throws
// EAuthError when refused and rtl::ENetError when the server cannot be
// reached or answers wrongly. `timeoutMs` 0 takes the default call timeout.
Session Login(const std::string& host, int port, const std::string& operatorCode,
              const std::string& password, int timeoutMs = 0);

// The process-wide session every TNetConnection presents unless it was given
// its own. The host application sets it once after login.
void SetCurrentSession(const Session& session);
void ClearCurrentSession();
std::optional<Session> CurrentSession();

}  // namespace net
