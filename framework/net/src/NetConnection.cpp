#include "net/NetConnection.h"

#include <cstdlib>
#include <optional>
#include <random>

#include "Channel.h"
#include "net/Protocol.h"
#include "net/ReachError.h"
#include "net/ServerChoice.h"
#include "rtl/Exceptions.h"

namespace net {
namespace {
// Takes only a whole decimal number from 1 to 86400000, a day in milliseconds. "0", "5s" or an
// empty value gives the fallback.
int EnvMs(const char* name, int fallback) {
    if (const char* v = std::getenv(name)) {
        char* end = nullptr;
        long ms = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && ms > 0 && ms <= 24L * 3600 * 1000) return static_cast<int>(ms);
    }
    return fallback;
}
}  // namespace

int DefaultCallTimeoutMs() { return EnvMs("REC_NET_CALL_TIMEOUT_MS", 60'000); }
int DefaultConnectTimeoutMs() { return EnvMs("REC_NET_CONNECT_TIMEOUT_MS", 5'000); }

struct TNetConnection::Link {
    Channel channel;
    std::string server;  // "host:port"
};

// Four random words of eight hex digits each make a key of 32 characters.
std::string NewIdempotencyKey() {
    std::random_device device;
    static const char* const kHex = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int d = 0; d < 8; ++d, word >>= 4) key += kHex[word & 15];
    }
    return key;
}

rtl::Variant TAppServer::Call(const std::string& method, const rtl::VariantArray& args, Repeat repeat) {
    return owner_.Call(method, args, repeat);
}

TNetConnection::TNetConnection(QObject* owner, const QString& componentName)
    : QObject(owner),
      callTimeoutMs_(DefaultCallTimeoutMs()),
      connectTimeoutMs_(DefaultConnectTimeoutMs()),
      appServer_(*this) {
    setObjectName(componentName);
}

TNetConnection::~TNetConnection() = default;

// Does not make the PeerClosed check that Call makes, so a true result is no promise that the
// server is still there.
bool TNetConnection::Connected() const { return link_ != nullptr && !link_->channel.Broken(); }

void TNetConnection::SetConnected(bool on) {
    if (!on) {
        wanted_ = false;
        Disconnect();
        return;
    }
    wanted_ = true;
    if (Connected()) return;
    try {
        Connect(Preferred());
    } catch (const rtl::ENetError&) {
        if (throwException_) throw;
        // Recorded in lastError_; the first call reports it.
    }
}

std::vector<ServerAddress> TNetConnection::Servers() const { return ParseServerList(host_, port_); }

std::size_t TNetConnection::Preferred() {
    if (!chosen_) {
        // Read before BeforeConnect may set the list: a wrong count only makes
        // the first pick less even, never out of the list.
        std::size_t count = 1;
        try {
            count = Servers().size();
        } catch (const rtl::ENetError&) {
        }
        preferred_ = FirstServer(count);
        chosen_ = true;
    }
    return preferred_;
}

std::string TNetConnection::CurrentServer() const { return Connected() ? link_->server : std::string(); }

bool TNetConnection::RenewSession(const std::string& refusal) {
    // A session of its own is not the user's login: nobody to ask.
    if (session_ || !SessionRenewalInstalled()) return false;
    if (!RenewCurrentSession(refusal)) rtl::Abort();  // the user was told once already
    return true;
}

void TNetConnection::Connect(std::size_t first) {
    link_.reset();
    lastError_.clear();
    try {
        if (BeforeConnect) BeforeConnect(*this);
        const std::vector<ServerAddress> servers = Servers();
        std::vector<ReachFailure> failures;
        int renewals = 0;
        for (std::size_t tried = 0; tried < servers.size(); ++tried) {
            const std::size_t index = (first + tried) % servers.size();
            const ServerAddress& server = servers[index];
            std::optional<Session> session = session_ ? session_ : CurrentSession();
            if (!session)
                throw EAuthError(
                    "Nenhuma sessão aberta no servidor de aplicação: entre no sistema antes de abrir a tela.");
            try {
                auto link = std::make_unique<Link>(
                    Link{OpenChannel(server.host, server.port, connectTimeoutMs_, MessageLimits::ForClient()),
                         server.Text()});
                Response r = link->channel.Exchange(
                    kHelloMethod,
                    {rtl::Variant(kProtocolVersion), rtl::Variant(serverName_), rtl::Variant(session->operatorCode),
                     rtl::Variant(kCredentialToken), rtl::Variant(session->token)},
                    callTimeoutMs_);
                if (r.error && r.error->code == static_cast<std::int64_t>(ErrorCode::Unavailable)) {
                    failures.push_back({ReachFault::ShuttingDown, server.Text(), 0, 0});
                    continue;
                }
                if (r.error && r.error->code == static_cast<std::int64_t>(ErrorCode::Unauthenticated) &&
                    renewals < 3 && RenewSession(r.error->message)) {
                    ++renewals;
                    --tried;  // the same server again, with the new session
                    continue;
                }
                if (r.error) RaiseCallError(*r.error);
                link_ = std::move(link);
                preferred_ = index;
                chosen_ = true;
                TellServerInUse({link_->server, failures});
                return;
            } catch (const EReachError& e) {
                failures.push_back(e.FailureAt(server.Text(), callTimeoutMs_));
            }
        }
        throw EReachError(failures.back(), DescribeReachFailures(failures));
    } catch (const rtl::ENetError& e) {
        lastError_ = e.what();
        throw;
    }
}

void TNetConnection::Disconnect() { link_.reset(); }

rtl::Variant TNetConnection::Call(const std::string& method, const rtl::VariantArray& args, Repeat repeat) {
    // An idle socket the server has since closed is replaced before anything
    // is sent, so no call is ever sent twice. A socket used a moment ago is
    // not worth the extra system call.
    if (link_ && (link_->channel.Broken() ||
                  (link_->channel.IdleSince(std::chrono::milliseconds(200)) && PeerClosed(link_->channel.Fd()))))
        link_.reset();
    if (!link_) {
        if (!wanted_)
            throw rtl::ENetError("A conexão com o servidor de aplicação (" + serverName_ + ") não está aberta.");
        Connect(Preferred());
    }
    // Each server of the list gets the call at most once more after a loss,
    // and a refused session is renewed a few times at most. The list is
    // counted at the first loss, not on every call.
    std::optional<std::size_t> resends;
    auto mayResend = [&] {
        if (!resends) resends = Servers().size();
        if (*resends == 0) return false;
        --*resends;
        return true;
    };
    int renewals = 0;
    Response r;
    for (;;) {
        try {
            link_->channel.Exchange(method, args, callTimeoutMs_, r);
        } catch (const EReachError& e) {
            const ReachFailure f = e.FailureAt(link_->server, callTimeoutMs_);
            link_.reset();
            if (repeat == Repeat::Never)
                throw EReachError(f, ReachSentence(f) + " Não se sabe se " + method +
                                         " foi concluída: confira o resultado antes de repetir.");
            if (!mayResend()) throw EReachError(f);
            Connect((preferred_ + 1) % Servers().size());
            continue;
        }
        if (r.error) {
            // Neither of these ran the call: it may always go again.
            if (r.error->code == static_cast<std::int64_t>(ErrorCode::Unavailable) && mayResend()) {
                link_.reset();
                Connect((preferred_ + 1) % Servers().size());
                continue;
            }
            if (r.error->code == static_cast<std::int64_t>(ErrorCode::Unauthenticated) && renewals < 3) {
                link_.reset();
                if (!RenewSession(r.error->message)) RaiseCallError(*r.error);
                ++renewals;
                Connect(preferred_);
                continue;
            }
            RaiseCallError(*r.error);
        }
        return std::move(r.result);
    }
}

}  // namespace net
