#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "net/Frame.h"
#include "net/Message.h"
#include "net/Socket.h"

namespace net {

// One open socket to the server with its framing: sends a request and waits
// for its response. Any transport or protocol failure throws rtl::ENetError
// and leaves the channel unusable (Broken()).
class TlsStream;

class Channel {
public:
    // Plain TCP, or TLS over `socket` when `tls` is given.
    Channel(Socket socket, const MessageLimits& limits, std::unique_ptr<TlsStream> tls = nullptr);
    Channel(Channel&&) noexcept;
    ~Channel();

    Response Exchange(const std::string& method, const rtl::VariantArray& params, int timeoutMs);
    // The same, decoding into `into`: a caller that calls again reuses it.
    void Exchange(const std::string& method, const rtl::VariantArray& params, int timeoutMs, Response& into);
    bool Broken() const { return broken_; }
    // True when the server may have closed the socket since the last
    // exchange (counted from its start): checked before reusing a
    // connection idle for a while.
    bool IdleSince(std::chrono::milliseconds quiet) const { return Clock::now() - lastUse_ >= quiet; }
    int Fd() const { return socket_.Fd(); }
    // Overwrites the last request sent: a login's held the password.
    void WipeSent() {
        explicit_bzero(out_.data(), out_.capacity());
        out_.clear();
    }

private:
    void Send(std::string_view bytes, Clock::time_point deadline);
    std::string_view ReadResponseFrame(Clock::time_point deadline);

    Socket socket_;
    std::unique_ptr<TlsStream> tls_;  // after socket_: gone before the descriptor closes
    MessageLimits limits_;
    FrameBuffer frames_;
    std::string out_;
    std::uint32_t nextId_ = 1;
    bool broken_ = false;
    int receiveTimeoutMs_ = -1;
    Clock::time_point lastUse_;
};

// Connects to the server, over TLS when this process has TLS settings
// (ClientTls), checked before anything is sent.
Channel OpenChannel(const std::string& host, int port, int connectTimeoutMs, const MessageLimits& limits);

// Raises the error of a response as the exception its code calls for.
[[noreturn]] void RaiseCallError(const CallError& error);

}  // namespace net
