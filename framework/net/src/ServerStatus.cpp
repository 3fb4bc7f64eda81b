/*
 * Asks one given server for its status over a channel opened just for that question, sending no
 * session. The reply must be an array of three values, checked before they are used.
 */
#include "net/ServerStatus.h"

#include "Channel.h"
#include "net/NetConnection.h"
#include "net/Protocol.h"
#include "net/ReachError.h"
#include "rtl/Exceptions.h"

namespace net {

ServerStatus AskServerStatus(const std::string& host, int port, int timeoutMs) {
    // This limit covers the exchange only; connecting has its own default.
    if (timeoutMs <= 0) timeoutMs = DefaultCallTimeoutMs();
    const std::string where = ServerAddress{host, port}.Text();
    Response r;
    try {
        Channel channel = OpenChannel(host, port, DefaultConnectTimeoutMs(), MessageLimits::ForClient());
        r = channel.Exchange(kStatusMethod, {rtl::Variant(kProtocolVersion)}, timeoutMs);
    } catch (const EReachError& e) {
        // Rethrown with the address and limit, which the layer that failed may not have known.
        throw EReachError(e.FailureAt(where, timeoutMs));
    }
    if (r.error) RaiseCallError(*r.error);
    using K = rtl::Variant::Kind;
    const rtl::Variant& v = r.result;
    if (!v.IsArray() || v.ArrayLength() != 3 || (!v[0].IsNull() && v[0].GetKind() != K::Integer) ||
        v[1].GetKind() != K::Boolean || v[2].GetKind() != K::Integer)
        throw rtl::ENetError("Resposta de Status do servidor de aplicação " + where + " em formato inesperado.");
    ServerStatus s;
    // A null version is accepted and leaves schemaVersion at its initial value.
    if (!v[0].IsNull()) s.schemaVersion = static_cast<int>(v[0].AsInteger());
    s.databaseAnswers = v[1].AsBoolean();
    s.uptimeSeconds = v[2].AsInteger();
    return s;
}

}  // namespace net
