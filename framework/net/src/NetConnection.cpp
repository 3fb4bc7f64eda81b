#include "net/NetConnection.h"

#include <cstdlib>

#include "Channel.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"

namespace net {
namespace {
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
};

rtl::Variant TAppServer::Call(const std::string& method, const rtl::VariantArray& args) {
    return owner_.Call(method, args);
}

TNetConnection::TNetConnection(QObject* owner, const QString& componentName)
    : QObject(owner),
      callTimeoutMs_(DefaultCallTimeoutMs()),
      connectTimeoutMs_(DefaultConnectTimeoutMs()),
      appServer_(*this) {
    setObjectName(componentName);
}

TNetConnection::~TNetConnection() = default;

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
        Connect();
    } catch (const rtl::ENetError&) {
        if (throwException_) throw;
        // Recorded in lastError_; the first call reports it.
    }
}

void TNetConnection::Connect() {
    link_.reset();
    lastError_.clear();
    try {
        if (BeforeConnect) BeforeConnect(*this);
        std::optional<Session> session = session_ ? session_ : CurrentSession();
        if (!session)
            throw EAuthError("Nenhuma sessão aberta no servidor de aplicação: entre no sistema antes de abrir a tela.");
        auto link = std::make_unique<Link>(
            Link{OpenChannel(host_, port_, connectTimeoutMs_, MessageLimits::ForClient())});
        Response r = link->channel.Exchange(
            kHelloMethod,
            {rtl::Variant(kProtocolVersion), rtl::Variant(serverName_), rtl::Variant(session->operatorCode),
             rtl::Variant(kCredentialToken), rtl::Variant(session->token)},
            callTimeoutMs_);
        if (r.error) RaiseCallError(*r.error);
        link_ = std::move(link);
    } catch (const rtl::ENetError& e) {
        lastError_ = e.what();
        throw;
    }
}

void TNetConnection::Disconnect() { link_.reset(); }

rtl::Variant TNetConnection::Call(const std::string& method, const rtl::VariantArray& args) {
    // An idle socket the server has since closed is replaced before anything
    // is sent, so no call is ever sent twice. A socket used a moment ago is
    // not worth the extra system call.
    if (link_ && (link_->channel.Broken() ||
                  (link_->channel.IdleSince(std::chrono::milliseconds(200)) && PeerClosed(link_->channel.Fd()))))
        link_.reset();
    if (!link_) {
        if (!wanted_)
            throw rtl::ENetError("A conexão com o servidor de aplicação (" + serverName_ + ") não está aberta.");
        Connect();
    }
    Response r = link_->channel.Exchange(method, args, callTimeoutMs_);
    if (r.error) RaiseCallError(*r.error);
    return std::move(r.result);
}

}  // namespace net
