#pragma once
#include <cstdint>
#include <functional>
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
    std::string deviceToken;            // the device token the login gave (a secret too); empty for none
};

// The server refused the credentials (wrong password, unknown operator,
// expired or unknown session). Its message is for the user.
class EAuthError : public rtl::ENetError {
public:
    using rtl::ENetError::ENetError;
};

// Logs in at the application server and returns the session. `host` may be
// a list "host:port,host:port" (entries without a port take `port`): the
// servers are tried in turn, from the one FirstServer picks
// (net/ServerChoice.h), until one answers. Throws EAuthError when
// refused and rtl::ENetError when no server can be reached or one answers
// wrongly. `timeoutMs` 0 takes the default call timeout.
// The device token kept for this server list and operator is presented,
// and the one the server gives in its place is kept (net/DeviceTokens.h),
// not returned.
Session Login(const std::string& host, int port, const std::string& operatorCode,
              const std::string& password, int timeoutMs = 0);
// The same, presenting `deviceToken` (empty: none yet) and keeping nothing;
// the new device token is the session's deviceToken.
Session LoginWithDevice(const std::string& host, int port, const std::string& operatorCode,
                        const std::string& password, const std::string& deviceToken, int timeoutMs = 0);

// Ends the session at the server (it is refused everywhere afterwards).
// Tries the servers like Login; throws rtl::ENetError when none answers.
void Logout(const std::string& host, int port, const Session& session, int timeoutMs = 0);

// Asked when a server refuses the current session (expired or revoked), with
// the server's message: returns the new session after a new login, or
// nullopt when the user declined (then the call fails with rtl::EAbort: the
// renewal has already told the user). The host installs its login dialog.
using SessionRenewal = std::function<std::optional<Session>(const std::string& refusal)>;
void SetSessionRenewal(SessionRenewal renewal);
bool SessionRenewalInstalled();
// Runs the installed renewal and makes its session current; nullopt when
// there is none or it declined.
std::optional<Session> RenewCurrentSession(const std::string& refusal);

// The process-wide session every TNetConnection presents unless it was given
// its own. The host application sets it once after login.
void SetCurrentSession(const Session& session);
void ClearCurrentSession();
std::optional<Session> CurrentSession();

}  // namespace net
