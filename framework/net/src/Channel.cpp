/*
 * Carries calls to the server over one socket, plain or TLS, one request and reply at a time.
 * OpenChannel connects and adds a TlsStream when TLS is enabled. Exchange then frames the request
 * in out_, sends it, and decodes the reply collected in frames_, all under one deadline. An
 * exception once that work has begun ends the channel's use, while an error reported by the server
 * stays in the Response until RaiseCallError turns it into an exception.
 */
#include "Channel.h"

#include "TlsStream.h"
#include "net/Protocol.h"
#include "net/ReachError.h"
#include "net/ServerList.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"

namespace net {

// WholeFrame grows the buffer straight to a frame's declared length instead of by repeated
// doubling.
Channel::Channel(Socket socket, const MessageLimits& limits, std::unique_ptr<TlsStream> tls)
    : socket_(std::move(socket)),
      tls_(std::move(tls)),
      limits_(limits),
      frames_(limits.maxMessageBytes, FrameBuffer::Sizing::WholeFrame),
      lastUse_(Clock::now()) {}

// Defined here because unique_ptr needs TlsStream complete to destroy it, and the header only
// declares it.
Channel::Channel(Channel&&) noexcept = default;
Channel::~Channel() = default;

Channel OpenChannel(const std::string& host, int port, int connectTimeoutMs, const MessageLimits& limits) {
    Socket socket = ConnectTcp(host, port, connectTimeoutMs);
    const TlsClientSettings tls = ClientTls();
    if (!tls.Enabled()) return Channel(std::move(socket), limits);
    try {
        // This deadline starts after ConnectTcp returns, so TLS gets a full connectTimeoutMs of
        // its own.
        auto stream = std::make_unique<TlsStream>(socket.Fd(), host, port, tls,
                                                  Clock::now() + std::chrono::milliseconds(connectTimeoutMs));
        return Channel(std::move(socket), limits, std::move(stream));
    } catch (const EReachError&) {
        // Passed on unchanged; only other network errors are wrapped below as TlsRefused.
        throw;
    } catch (const rtl::ENetError& e) {
        // Refused at this server, as a server of a list that fails: the next one is tried.
        throw EReachError(
            ReachFailure{ReachFault::TlsRefused, ServerAddress{host, port}.Text(), 0, 0, e.what(), e.Details()},
            e.what());
    }
}

void Channel::Send(std::string_view bytes, Clock::time_point deadline) {
    if (tls_)
        tls_->Send(bytes, deadline);
    else
        SendAll(socket_.Fd(), bytes, deadline);
}

// The returned view points into frames_ and lasts only as long as that block does.
std::string_view Channel::ReadResponseFrame(Clock::time_point deadline) {
    return ReadFrame(frames_, [this, deadline](char* into, std::size_t room) {
        return tls_ ? tls_->Receive(into, room, deadline) : ReceiveSome(socket_.Fd(), into, room, deadline);
    });
}

Response Channel::Exchange(const std::string& method, const rtl::VariantArray& params, int timeoutMs) {
    Response resp;
    Exchange(method, params, timeoutMs, resp);
    return resp;
}

// On a throw, resp may already be partly overwritten.
void Channel::Exchange(const std::string& method, const rtl::VariantArray& params, int timeoutMs, Response& resp) {
    if (broken_) throw rtl::ENetError("Conexão com o servidor de aplicação perdida.");
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::milliseconds(timeoutMs);
    const std::uint32_t id = nextId_++;
    try {
        if (timeoutMs != receiveTimeoutMs_) {
            SetReceiveTimeout(socket_.Fd(), timeoutMs);
            receiveTimeoutMs_ = timeoutMs;
        }
        // Reserves the header, which FinishFrame fills big-endian: a 300-byte body gives 00 00 01
        // 2C.
        BeginFrame(out_);
        AppendRequest(out_, id, method, params);
        FinishFrame(out_);
        Send(out_, deadline);
        try {
            // TakeStorage hands the block over without moving it, so body stays valid; for a small
            // frame it returns null and packets are copied.
            const std::string_view body = ReadResponseFrame(deadline);
            // A large reply's packets keep the received bytes instead of a copy.
            DecodeResponse(body, limits_, frames_.TakeStorage(), resp);
            frames_.Shrink();  // a large reply's storage is not kept for the next call
        } catch (const rtl::EDecodeError& e) {
            throw rtl::ENetError(std::string("Resposta inválida do servidor de aplicação: ") + e.what());
        }
        // Id 0 with an error: the server refused the connection itself.
        if (resp.id != id && !(resp.id == 0 && resp.error))
            throw rtl::ENetError("Resposta do servidor de aplicação fora de ordem.");
        lastUse_ = started;  // earlier than the end: idleness is never underestimated
    } catch (...) {
        // A late reply could still arrive and be read as the next call's answer.
        broken_ = true;
        throw;
    }
}

// Codes other than the two tested become a plain ENetError.
void RaiseCallError(const CallError& error) {
    std::string message = error.message.empty() ? "Falha na chamada ao servidor de aplicação." : error.message;
    if (error.code == static_cast<std::int64_t>(ErrorCode::Unauthenticated)) throw EAuthError(message);
    if (error.code == static_cast<std::int64_t>(ErrorCode::DatabaseUnavailable)) throw rtl::EUnavailable(message);
    throw rtl::ENetError(message);
}

}  // namespace net
