#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/ServerList.h"
#include "net/Session.h"
#include "rtl/Variant.h"

namespace net {

class TNetConnection;

// Default time a call waits for its answer: REC_NET_CALL_TIMEOUT_MS when set,
// otherwise 60 s. Connecting waits REC_NET_CONNECT_TIMEOUT_MS, otherwise 5 s.
int DefaultCallTimeoutMs();
int DefaultConnectTimeoutMs();

// Whether a call whose server went away after it was sent may be sent again
// to the next server of the list. Only reads, and writes the server makes
// idempotent (a deletion with its idempotency key), are Safe.
enum class Repeat { Never, Safe };

// A fresh idempotency key (32 hex digits) for one write the user asked for:
// sent with the write and with every resend of it.
std::string NewIdempotencyKey();

// The server object of a connection: methods called late-bound by name with
// positional arguments, each returning one value.
class TAppServer {
public:
    // Raises rtl::ENetError when the call itself fails (not connected, every
    // server gone or silent past the call timeout, a protocol or handshake
    // failure, an unknown method). A failure of the server's work comes back
    // inside the result (see ParseServerResult). A call refused because the
    // session expired asks for a new login (net::SetSessionRenewal) and is
    // then repeated; rtl::EAbort when the user declines.
    rtl::Variant Call(const std::string& method, const rtl::VariantArray& args = {},
                      Repeat repeat = Repeat::Never);

private:
    friend class TNetConnection;
    explicit TAppServer(TNetConnection& owner) : owner_(owner) {}
    TNetConnection& owner_;
};

// Socket connection to one module of the application server.
//
// Host may be a list of servers, "host:port,host:port" (entries without a
// port take Port()). Connecting tries them in turn, starting with the one
// that last worked (at first, the one FirstServer picks: net/ServerChoice.h);
// a server whose TLS check fails is passed over like one that does not
// answer. A call whose server goes away is sent to the next one only when it
// was made with Repeat::Safe. Each opening is told (TellServerInUse).
//
// ThrowException: when true, a failed connect raises rtl::ENetError from
// SetConnected(true)/Open(). When false (what the history screen uses) the
// failure is recorded (LastError()) and Connected() stays false; the next call
// on AppServer() tries to connect once more, running BeforeConnect again, and
// raises the failure if that attempt fails too.
class TNetConnection : public QObject {
    Q_OBJECT
public:
    TNetConnection(QObject* owner, const QString& componentName);
    ~TNetConnection() override;

    const std::string& ServerName() const { return serverName_; }
    void SetServerName(std::string name) { serverName_ = std::move(name); }
    const std::string& Host() const { return host_; }
    void SetHost(std::string host) { host_ = std::move(host); }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    bool ThrowException() const { return throwException_; }
    void SetThrowException(bool on) { throwException_ = on; }

    int CallTimeoutMs() const { return callTimeoutMs_; }
    void SetCallTimeoutMs(int ms) { callTimeoutMs_ = ms; }
    int ConnectTimeoutMs() const { return connectTimeoutMs_; }
    void SetConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }

    // The session presented at the handshake; CurrentSession() when unset.
    void SetSession(std::optional<Session> session) { session_ = std::move(session); }

    bool Connected() const;
    void SetConnected(bool on);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    // Message of the last failed connect, empty when the last one succeeded.
    const std::string& LastError() const { return lastError_; }
    // "host:port" of the server the connection is open to; empty when closed.
    std::string CurrentServer() const;

    TAppServer& AppServer() { return appServer_; }

    // Runs at every connection attempt, before Host and Port are read.
    std::function<void(TNetConnection&)> BeforeConnect;

private:
    friend class TAppServer;
    struct Link;
    // Tries the servers from index `first` on; throws rtl::ENetError.
    void Connect(std::size_t first);
    void Disconnect();
    rtl::Variant Call(const std::string& method, const rtl::VariantArray& args, Repeat repeat);
    std::vector<ServerAddress> Servers() const;
    // The server to try first: the last that worked, or the one picked at first.
    std::size_t Preferred();
    // Asks for a new session after `refusal`: false when the connection
    // presents a session of its own or nobody renews sessions (the refusal
    // then stands); rtl::EAbort when the user declined.
    bool RenewSession(const std::string& refusal);

    std::string serverName_;
    std::string host_;
    int port_ = 0;
    bool throwException_ = true;
    int callTimeoutMs_;
    int connectTimeoutMs_;
    std::optional<Session> session_;
    std::string lastError_;
    bool wanted_ = false;  // opened by the owner and not closed since
    std::size_t preferred_ = 0;  // index of the server that last worked
    bool chosen_ = false;        // preferred_ set: picked or worked
    std::unique_ptr<Link> link_;
    TAppServer appServer_;
};

}  // namespace net
