#pragma once
#include <sys/epoll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CompanyAccess.h"
#include "ServerTls.h"
#include "SessionStore.h"
#include "core/NowMs.h"
#include "core/dispatch/DispatchTable.h"
#include "core/logging/ThrottledLog.h"
#include "core/loop/EventLoop.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Socket.h"
#include "rtl/Variant.h"

namespace srv {

// An answer worked out off the workers (by the login pool) for the
// connection with this id.
struct Delivery {
    std::uint64_t connection = 0;
    net::Response response;
    std::optional<OperatorIdentity> identified;  // a handshake's: the operator the connection now is
    const RegisteredModule* module = nullptr;    // and the module it opened
};

struct Connection;

// Told when a connection's TLS handshake begins and when it is done, so
// that unfinished handshakes stay bounded.
class HandshakeWatch {
public:
    virtual void Begun(Connection& conn) = 0;
    virtual void Done(Connection& conn) = 0;

protected:
    ~HandshakeWatch() = default;
};

// What a connection's reads and writes need from the server around it.
struct WireContext {
    EventLoop& loop;
    ThrottledLog& log;
    const TlsServerContext* tls = nullptr;  // set: connections may speak TLS
    bool allowPlain = false;                // plain TCP beside TLS
    HandshakeWatch* handshakes = nullptr;
    // What a connection that has not identified itself may hold: the
    // request it is sending and its TLS state together (what the state
    // holds comes off the request's limit).
    std::size_t preLoginBytes = 64 * 1024;
};

// One client connection: its socket and wire (told by the first byte: TLS
// or plain frames), the frames received, the answers waiting for the client
// to take them, and who it is once identified. Served by one worker at a
// time; the times are atomic because the housekeeping tick reads them from
// another.
struct Connection {
    enum class Wire { Unknown, Plain, Tls };
    // What a read brought: the connection is lost; nothing more for now (or
    // the linger passed); bytes; or nothing yet, look again (also once the
    // client has ended its side: peerClosed).
    enum class Read { Lost, Nothing, Progress, Again };
    static constexpr std::uint32_t kEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    static constexpr std::size_t kKeepOutputBytes = 256 * 1024;  // an answer queue's storage kept once emptied

    explicit Connection(std::size_t maxFrame) : frames(maxFrame) {}
    std::size_t Pending() const { return out.size() + outTail.Size() - outSent; }

    // Sends what is queued without blocking; the rest goes when the client
    // reads (EPOLLOUT). False when the connection is lost.
    bool Flush(const WireContext& context);
    // Frames the answer (and encrypts it) after those already queued.
    void Queue(const net::Response& response);
    // Takes what the client sent into `frames`, choosing the wire on the
    // first byte. `flags`: MSG_DONTWAIT, or 0 to wait up to the linger;
    // `drained` is set once the socket has nothing more.
    Read Receive(int flags, bool& drained, const WireContext& context) {
        if (wire == Wire::Unknown) return ReceiveFirst(flags, drained, context);
        return tls ? ReadTls(flags, drained, context) : ReadPlain(flags, drained);
    }
    // Takes the connection's events off the shared set while its worker
    // waits on it alone, so that its requests wake no other worker, and back.
    void Watch(EventLoop& loop, bool watched);
    // Before the first wait on the socket itself: how long a receive waits.
    // Set then, not at accept: most connections never keep a worker.
    void WaitAtMost(int ms);
    // A message half received starts the read time-out; none stops it.
    void NotePartial() {
        if (!frames.Empty()) {
            if (partialSinceMs.load(std::memory_order_relaxed) == 0) StartPartial();
            return;
        }
        if (partialSinceMs.load(std::memory_order_relaxed) != 0) partialSinceMs.store(0, std::memory_order_relaxed);
        frames.Shrink();
    }
    // A frame declared over the limit: the client is told, and the
    // connection closes once that is sent.
    void RefuseTooLarge();
    // Once closed, by the worker that closed it: its TLS state and buffers
    // go now, not when the connection itself is freed (after every worker
    // has moved past it), so a burst of shed connections holds little.
    void Release();
    // Records the events a worker took for this connection, for whichever
    // worker serves it; and takes them, by that worker.
    void NoteEvents(std::uint32_t flags) {
        if (flags & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) events.fetch_or(flags, std::memory_order_relaxed);
    }
    std::uint32_t TakeEvents() {
        return events.load(std::memory_order_relaxed) ? events.exchange(0, std::memory_order_relaxed) : 0;
    }

    std::uint64_t id = 0;
    Wire wire = Wire::Unknown;
    std::unique_ptr<TlsServerSession> tls;
    net::Socket socket;
    std::string peer;
    std::string address;  // the peer without its port: what per-address limits count
    net::FrameBuffer frames;
    std::optional<OperatorIdentity> who;         // set by a successful Hello
    const RegisteredModule* module = nullptr;    // the module that Hello opened
    std::string sessionHash;                     // the session a token Hello presented
    std::int64_t sessionCheckedMs = 0;           // when that session was last found live
    CompanyAccess access;                        // its operator's companies, once a call has asked
    bool closeAfterReply = false;
    bool awaiting = false;  // a request's answer comes as a delivery
    // The client has ended its side: closing, read on to the end of what
    // came (a short read is no longer the end); closed, it came.
    bool peerClosing = false;
    bool peerClosed = false;
    std::atomic<std::uint32_t> events{0};  // end-of-stream and hang-up flags not yet looked at
    // Set when the connection closes: a login it was waiting for is not checked.
    std::shared_ptr<std::atomic<bool>> loginGone;
    std::string out;        // framed answers; bytes [outSent, size) not yet taken by the client
    rtl::Bytes outTail;     // the last answer's packet, sent after `out` as it is (counted in outSent)
    std::size_t outSent = 0;
    bool inSet = true;           // in the shared epoll set; out while a worker waits on it alone
    int waitsAtMostMs = 0;       // the receive time-out set on the socket; 0: none yet
    bool watchingOutput = true;  // EPOLLOUT is in its events; once off, back only when a write falls short
    // Events not yet served. Whoever raises it from 0 serves the connection
    // until it falls back to 0; a closed connection keeps it above 0 forever.
    std::atomic<int> work{0};
    std::mutex deliveredMutex;
    std::vector<Delivery> delivered;
    std::atomic<bool> hasDeliveries{false};  // set with the mutex held; spares the lock on every call
    // Read by the housekeeping tick.
    std::atomic<std::int64_t> acceptedMs{0};
    std::atomic<std::int64_t> lastActivityMs{0};
    std::atomic<std::int64_t> partialSinceMs{0};     // 0: no message half received
    std::atomic<std::int64_t> outPendingSinceMs{0};  // 0: every answer taken
    // Guarded by the connection table.
    std::list<Connection*>::iterator unidentifiedAt;
    bool listedUnidentified = false;
    std::list<Connection*>::iterator handshakingAt;
    bool listedHandshaking = false;
    bool tlsHandshaking = false;  // by its worker: Begun told, Done not yet

private:
    void StartPartial();
    Read ReceiveFirst(int flags, bool& drained, const WireContext& context);
    bool ChooseWire(unsigned char firstByte, const WireContext& context);
    Read ReadTls(int flags, bool& drained, const WireContext& context);
    Read ReadPlain(int flags, bool& drained);
};

// Inline: every request of a plain connection comes through here.
inline Connection::Read Connection::ReadPlain(int flags, bool& drained) {
    std::size_t room = 0;
    char* into = frames.Room(room);
    const ssize_t n = ::recv(socket.Fd(), into, room, flags);
    if (n == 0) {
        peerClosed = true;  // what came is served, what is queued sent, then it closes
        return Read::Again;
    }
    if (n < 0) {
        if (errno == EINTR) return Read::Again;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Read::Nothing : Read::Lost;  // or the linger passed
    }
    frames.Commit(static_cast<std::size_t>(n));
    lastActivityMs.store(NowMs(), std::memory_order_relaxed);
    // A short read emptied the socket: anything later raises a new edge
    // (not the end of stream that came with it: peerClosing reads on).
    if (static_cast<std::size_t>(n) < room) drained = true;
    return Read::Progress;
}

}  // namespace srv
