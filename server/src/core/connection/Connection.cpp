#include "core/connection/Connection.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

#include "Log.h"
#include "core/ErrorResponse.h"
#include "core/NowMs.h"
#include "rtl/Exceptions.h"

namespace srv {
namespace {

constexpr unsigned char kTlsHandshakeRecord = 0x16;  // first byte of every TLS ClientHello

}  // namespace

bool Connection::Flush(const WireContext& context) {
    if (out.empty()) return true;  // nothing queued
    const std::size_t total = out.size() + outTail.Size();
    while (outSent < total) {
        // What is left of `out`, then of the packet after it, in one call.
        iovec parts[2];
        int count = 0;
        if (outSent < out.size()) parts[count++] = {out.data() + outSent, out.size() - outSent};
        const std::size_t tailAt = outSent > out.size() ? outSent - out.size() : 0;
        if (tailAt < outTail.Size())
            parts[count++] = {const_cast<char*>(outTail.View().data()) + tailAt, outTail.Size() - tailAt};
        // One part, the usual small answer, goes by send(): the kernel takes
        // it faster than a message header and its vector.
        ssize_t n = 0;
        if (count == 1) {
            n = ::send(socket.Fd(), parts[0].iov_base, parts[0].iov_len, MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            msghdr msg{};
            msg.msg_iov = parts;
            msg.msg_iovlen = static_cast<std::size_t>(count);
            n = ::sendmsg(socket.Fd(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (n > 0) {
            outSent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (outPendingSinceMs == 0) outPendingSinceMs = NowMs();
            if (!watchingOutput) Watch(context.loop, true);
            return true;
        }
        LogWarning("conexão " + peer + ": resposta não entregue: " + std::strerror(errno));
        return false;
    }
    out.clear();
    outTail = {};
    outSent = 0;
    if (outPendingSinceMs.load(std::memory_order_relaxed) != 0) outPendingSinceMs.store(0, std::memory_order_relaxed);
    if (out.capacity() > kKeepOutputBytes) std::string().swap(out);
    return true;
}

void Connection::Queue(const net::Response& response) {
    // A packet still waiting goes into `out`, so later answers follow it.
    if (outTail.Size() > 0) {
        out.append(outTail.View());
        outTail = {};
    }
    if (outSent > kKeepOutputBytes) {
        out.erase(0, outSent);
        outSent = 0;
    }
    if (tls) {
        thread_local std::string plain;
        net::BeginFrame(plain);
        net::AppendResponse(plain, response);
        net::FinishFrame(plain);
        const bool written = tls->Write(plain);
        if (plain.capacity() > kKeepOutputBytes) std::string().swap(plain);
        if (!written) throw rtl::Exception("TLS: " + tls->Error());
        tls->TakeOutput(out);
        return;
    }
    const std::size_t at = out.size();
    out.append(net::kFrameHeaderBytes, '\0');
    // A large packet is sent from where it was written, not copied in here.
    net::AppendResponse(out, response, kKeepOutputBytes, outTail);
    net::FinishFrameAt(out, at, outTail.Size());
}

void Connection::Watch(EventLoop& loop, bool watched) {
    // Off, the socket leaves the set: a socket still in it, even with no
    // events asked, has the set's callback run on every byte that arrives.
    // Back on, the set looks at the socket again: a request that came while
    // it was off raises its event then. Writability only when answers are
    // still queued: a socket that can take bytes would raise an event for
    // nothing (Flush asks for it again when a write falls short).
    if (!watched) {
        loop.Remove(socket.Fd());
        inSet = false;
        watchingOutput = false;
        return;
    }
    watchingOutput = Pending() > 0;
    const std::uint32_t events = watchingOutput ? kEvents : kEvents & ~static_cast<std::uint32_t>(EPOLLOUT);
    if (inSet)
        loop.Modify(socket.Fd(), this, events);
    else
        loop.Add(socket.Fd(), this, events);
    inSet = true;
}

void Connection::WaitAtMost(int ms) {
    if (waitsAtMostMs == ms) return;
    const timeval wait{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    waitsAtMostMs = ms;
}

void Connection::StartPartial() { partialSinceMs = NowMs(); }

void Connection::Release() {
    tls.reset();
    frames.Clear();
    std::string().swap(out);
    outTail = {};
    outSent = 0;
}

void Connection::RefuseTooLarge() {
    const std::size_t declared = frames.DeclaredLength();
    LogWarning("conexão " + peer + ": mensagem de " + std::to_string(declared) + " bytes recusada");
    Queue(ErrorResponse(0, net::ErrorCode::Protocol,
                        "Mensagem de " + std::to_string(declared) + " bytes excede o limite de " +
                            std::to_string(frames.MaxFrame()) + " bytes" + (who ? "." : " antes da identificação.")));
    closeAfterReply = true;
}

Connection::Read Connection::ReceiveFirst(int flags, bool& drained, const WireContext& context) {
    unsigned char first = 0;
    const ssize_t peeked = ::recv(socket.Fd(), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0) {
        peerClosed = true;  // gone before a word
        return Read::Again;
    }
    if (peeked < 0) {
        if (errno == EINTR) return Read::Again;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Read::Nothing : Read::Lost;
    }
    if (!ChooseWire(first, context)) return Read::Lost;
    if (closeAfterReply) return Read::Again;
    return tls ? ReadTls(flags, drained, context) : ReadPlain(flags, drained);
}

bool Connection::ChooseWire(unsigned char firstByte, const WireContext& context) {
    if (firstByte == kTlsHandshakeRecord) {
        if (!context.tls) {
            context.log.Warning("tls-unexpected",
                                "conexão " + peer + " pediu TLS, mas este servidor não tem certificado (--tls-cert)");
            return false;
        }
        tls = std::make_unique<TlsServerSession>(*context.tls);
        wire = Wire::Tls;
        if (context.handshakes) context.handshakes->Begun(*this);
        tlsHandshaking = true;
        return true;
    }
    wire = Wire::Plain;
    if (context.tls && !context.allowPlain) {
        context.log.Warning("plain-refused", "conexão " + peer + " sem TLS recusada");
        Queue(ErrorResponse(0, net::ErrorCode::Protocol,
                            "Este servidor de aplicação só aceita conexões TLS: configure no host a autoridade "
                            "certificadora (CA) ou a impressão digital do certificado do servidor."));
        closeAfterReply = true;
    }
    return true;
}

// Wire bytes in, frames' bytes out.
Connection::Read Connection::ReadTls(int flags, bool& drained, const WireContext& context) {
    thread_local char bytes[64 * 1024];
    const ssize_t n = ::recv(socket.Fd(), bytes, sizeof bytes, flags);
    if (n == 0) {
        peerClosed = true;
        return Read::Again;
    }
    if (n < 0) {
        if (errno == EINTR) return Read::Progress;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Read::Lost;
        drained = true;
        return Read::Nothing;
    }
    if (static_cast<std::size_t>(n) < sizeof bytes) drained = true;
    tls->Feed(bytes, static_cast<std::size_t>(n));
    for (;;) {
        std::size_t room = 0;
        char* into = frames.Room(room);
        const long got = tls->Read(into, room);
        if (got > 0) {
            frames.Commit(static_cast<std::size_t>(got));
            continue;
        }
        tls->TakeOutput(out);  // handshake messages, or the alert that ends it
        if (got == 0) break;
        if (tls->PeerClosed()) {  // its close_notify: it sends nothing more, it may still read
            peerClosed = true;
            break;
        }
        context.log.Warning("tls " + address, "conexão " + peer + ": TLS: " + tls->Error());
        Flush(context);
        return Read::Lost;
    }
    if (tlsHandshaking && tls->HandshakeDone()) {
        tlsHandshaking = false;
        if (context.handshakes) context.handshakes->Done(*this);
    }
    if (!who) {
        // Before login the TLS state and the request share one budget: what
        // the state holds comes off the request's limit.
        const auto state = static_cast<std::size_t>(tls->MemoryBytes());
        if (state >= context.preLoginBytes) {
            context.log.Warning("tls-memory " + address, "conexão " + peer + " não identificada encerrada: o TLS ocupa " +
                                                             std::to_string(state) + " bytes, além do limite de " +
                                                             std::to_string(context.preLoginBytes) +
                                                             " antes da identificação");
            return Read::Lost;
        }
        frames.SetMaxFrame(context.preLoginBytes - state);
    }
    lastActivityMs = NowMs();
    return Read::Progress;
}

}  // namespace srv
