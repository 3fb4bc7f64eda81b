#include "net/Session.h"

#include <cstring>
#include <mutex>

#include "Channel.h"
#include "net/NetConnection.h"
#include "net/Protocol.h"

namespace net {
namespace {
std::mutex& SessionLock() {
    static std::mutex m;
    return m;
}
std::optional<Session>& Current() {
    static std::optional<Session> s;
    return s;
}
}  // namespace

Session Login(const std::string& host, int port, const std::string& operatorCode, const std::string& password,
              int timeoutMs) {
    if (timeoutMs <= 0) timeoutMs = DefaultCallTimeoutMs();
    Channel channel = OpenChannel(host, port, DefaultConnectTimeoutMs(), MessageLimits::ForClient());
    rtl::VariantArray params{rtl::Variant(kProtocolVersion), rtl::Variant(operatorCode), rtl::Variant(password)};
    // The copies of the password made here are wiped however the call ends.
    struct Wipe {
        Channel& channel;
        rtl::Variant& password;
        ~Wipe() {
            auto& text = const_cast<std::string&>(password.AsText());
            explicit_bzero(text.data(), text.capacity());
            channel.WipeSent();
        }
    } wipe{channel, params[2]};
    Response r = channel.Exchange(kLoginMethod, params, timeoutMs);
    if (r.error) RaiseCallError(*r.error);
    using K = rtl::Variant::Kind;
    const auto& v = r.result;
    if (!v.IsArray() || v.ArrayLength() != 3 || v[0].GetKind() != K::Text || v[1].GetKind() != K::Text ||
        v[2].GetKind() != K::Integer)
        throw rtl::ENetError("Resposta de login do servidor de aplicação em formato inesperado.");
    Session s;
    s.operatorCode = operatorCode;
    s.token = v[0].AsText();
    s.operatorName = v[1].AsText();
    s.expiresInSeconds = v[2].AsInteger();
    return s;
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
