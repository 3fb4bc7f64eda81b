/*
 * Logs operators in and out and holds the state the whole process shares: the current session, the
 * renewal callback and the device token keeper, all under one mutex. Login goes through
 * LoginWithDevice to FirstAnswer, which walks the server list. Login only returns its session; the
 * caller has to pass it to SetCurrentSession before connections can pick it up.
 * RenewCurrentSession does store the new one.
 */
#include "net/Session.h"

#include <cstring>
#include <mutex>

#include "Channel.h"
#include "net/DeviceTokens.h"
#include "net/NetConnection.h"
#include "net/Protocol.h"
#include "net/ReachError.h"
#include "net/ServerChoice.h"
#include "net/ServerList.h"

namespace net {
namespace {
// The lock and the values it guards are function-local statics, built at first use, so they work
// even when called during static initialisation. The mutex is not recursive: no function here may
// call another that locks while holding it.
std::mutex& SessionLock() {
    static std::mutex m;
    return m;
}
std::optional<Session>& Current() {
    static std::optional<Session> s;
    return s;
}
SessionRenewal& Renewal() {
    static SessionRenewal r;
    return r;
}

// One exchange with the first server of the list that can be reached and is
// not shutting down; a server that fails is left for the next. A login tells
// which server it used.
enum class Tell { ServerInUse, Nothing };
// Only a reach failure or an Unavailable answer moves on to the next server; another error, such
// as a refused login, is returned at once for the caller to raise. With three servers and first 2
// the order is 2, 0, 1. A connection lost after sending also moves on, so the method must be one
// that may be repeated.
Response FirstAnswer(const std::string& host, int port, const std::string& method, const rtl::VariantArray& params,
                     int timeoutMs, Tell tell) {
    if (timeoutMs <= 0) timeoutMs = DefaultCallTimeoutMs();
    std::vector<ReachFailure> failures;
    const std::vector<ServerAddress> servers = ParseServerList(host, port);
    const std::size_t first = FirstServer(servers.size());
    for (std::size_t tried = 0; tried < servers.size(); ++tried) {
        const ServerAddress& server = servers[(first + tried) % servers.size()];
        try {
            Channel channel = OpenChannel(server.host, server.port, DefaultConnectTimeoutMs(), MessageLimits::ForClient());
            // The bytes sent may hold a password: wiped however the exchange ends.
            struct WipeSent {
                // Declared after the channel and so destroyed before it: the reference is still
                // valid when the wipe runs, on return, continue or exception.
                Channel& channel;
                ~WipeSent() { channel.WipeSent(); }
            } wipeSent{channel};
            Response r = channel.Exchange(method, params, timeoutMs);
            if (r.error && r.error->code == static_cast<std::int64_t>(ErrorCode::Unavailable)) {
                failures.push_back({ReachFault::ShuttingDown, server.Text(), 0, 0});
                continue;
            }
            // Told before the caller looks at r.error, so a server that answers with a refusal
            // counts as in use too. The failures are those of the servers passed over on the way.
            if (tell == Tell::ServerInUse) TellServerInUse({server.Text(), failures});
            return r;
        } catch (const EReachError& e) {
            failures.push_back(e.FailureAt(server.Text(), timeoutMs));
        }
    }
    // The exception carries the last failure, while its text covers them all.
    throw EReachError(failures.back(), DescribeReachFailures(failures));
}

std::shared_ptr<DeviceTokenKeeper>& Keeper() {
    static std::shared_ptr<DeviceTokenKeeper> k;
    return k;
}
}  // namespace

void SetDeviceTokenKeeper(std::shared_ptr<DeviceTokenKeeper> keeper) {
    std::lock_guard g(SessionLock());
    Keeper() = std::move(keeper);
}

std::shared_ptr<DeviceTokenKeeper> CurrentDeviceTokenKeeper() {
    std::lock_guard g(SessionLock());
    // The returned copy shares ownership, so a login under way keeps its keeper alive even if
    // another is installed meanwhile.
    return Keeper();
}

Session Login(const std::string& host, int port, const std::string& operatorCode, const std::string& password,
              int timeoutMs) {
    const std::shared_ptr<DeviceTokenKeeper> keeper = CurrentDeviceTokenKeeper();
    if (!keeper) return LoginWithDevice(host, port, operatorCode, password, {}, timeoutMs);
    // Tokens are filed under the parsed list written back as text, together with the operator, and
    // the same key serves Find and Keep.
    const std::string servers = ServerListText(ParseServerList(host, port));
    Session s = LoginWithDevice(host, port, operatorCode, password, keeper->Find(servers, operatorCode), timeoutMs);
    // An empty token means the server sent none, and what the keeper holds is left alone.
    if (!s.deviceToken.empty()) keeper->Keep(servers, operatorCode, s.deviceToken);
    s.deviceToken.clear();  // kept where it belongs, not carried along with the session
    return s;
}

Session LoginWithDevice(const std::string& host, int port, const std::string& operatorCode,
                        const std::string& password, const std::string& deviceToken, int timeoutMs) {
    rtl::VariantArray params{rtl::Variant(kProtocolVersion), rtl::Variant(operatorCode), rtl::Variant(password),
                             rtl::Variant(deviceToken)};
    // The copy of the password made here is wiped however the call ends.
    struct Wipe {
        rtl::Variant& password;
        ~Wipe() {
            auto& text = const_cast<std::string&>(password.AsText());
            // Unlike a plain memset, explicit_bzero is not optimised away on memory about to be
            // freed. The whole capacity is cleared, not just the current length.
            explicit_bzero(text.data(), text.capacity());
        }
    } wipe{params[2]};
    Response r = FirstAnswer(host, port, kLoginMethod, params, timeoutMs, Tell::ServerInUse);
    if (r.error) RaiseCallError(*r.error);
    using K = rtl::Variant::Kind;
    // Expected in order: session token, operator name, seconds until expiry and, optionally, a
    // device token. The length is tested first, so no element is looked up that is not there.
    const auto& v = r.result;
    // A server that keeps no device tokens answers without one.
    if (!v.IsArray() || v.ArrayLength() < 3 || v.ArrayLength() > 4 || v[0].GetKind() != K::Text ||
        v[1].GetKind() != K::Text || v[2].GetKind() != K::Integer ||
        (v.ArrayLength() == 4 && v[3].GetKind() != K::Text))
        throw rtl::ENetError("Resposta de login do servidor de aplicação em formato inesperado.");
    Session s;
    s.operatorCode = operatorCode;
    s.token = v[0].AsText();
    s.operatorName = v[1].AsText();
    s.expiresInSeconds = v[2].AsInteger();
    if (v.ArrayLength() == 4) s.deviceToken = v[3].AsText();
    return s;
}

// Tells a server only; the session held in this process stays until ClearCurrentSession is called.
// The server asked need not be the one that took the login.
void Logout(const std::string& host, int port, const Session& session, int timeoutMs) {
    Response r = FirstAnswer(host, port, kLogoutMethod,
                             {rtl::Variant(kProtocolVersion), rtl::Variant(session.operatorCode),
                              rtl::Variant(session.token)},
                             timeoutMs, Tell::Nothing);
    if (r.error) RaiseCallError(*r.error);
}

void SetSessionRenewal(SessionRenewal renewal) {
    std::lock_guard g(SessionLock());
    Renewal() = std::move(renewal);
}

bool SessionRenewalInstalled() {
    std::lock_guard g(SessionLock());
    return static_cast<bool>(Renewal());
}

std::optional<Session> RenewCurrentSession(const std::string& refusal) {
    SessionRenewal renewal;
    {
        std::lock_guard g(SessionLock());
        // Copied out so the callback runs without the lock: a callback that calls Login would
        // otherwise block on this same mutex.
        renewal = Renewal();
    }
    // No callback and a callback that gives no session both return nullopt, so TNetConnection asks
    // SessionRenewalInstalled first to tell them apart. Either way the current session is left as
    // it was.
    if (!renewal) return std::nullopt;
    std::optional<Session> fresh = renewal(refusal);
    if (fresh) SetCurrentSession(*fresh);
    return fresh;
}

void SetCurrentSession(const Session& session) {
    std::lock_guard g(SessionLock());
    Current() = session;
}

void ClearCurrentSession() {
    std::lock_guard g(SessionLock());
    Current().reset();
}

std::optional<Session> CurrentSession() {
    std::lock_guard g(SessionLock());
    return Current();
}

}  // namespace net
