/*
 * Opens TCP connections and moves bytes over them within a time limit. Callers pass SendAll and
 * ReceiveSome an absolute deadline, so retries and partial transfers share one budget instead of
 * restarting it. Failures of the network come out as EReachError with a fault taken from errno.
 * Those two functions know only a descriptor, so they leave the server and time-out blank for a
 * caller to fill in.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/ReachError.h"
#include "rtl/Exceptions.h"

namespace net {
namespace {

// Never negative, because poll takes a negative time-out as "wait for ever". The upper limit keeps
// the value inside an int.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// Waits for `events` on fd; false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, RemainingMs(deadline));
        // Also true when poll reports an error or hang-up, so the caller must find the real
        // outcome with its next socket call.
        if (rc > 0) return true;
        if (rc == 0) return false;
        // An interrupted wait goes round again with the time left worked out anew, so signals do
        // not lengthen it.
        if (errno != EINTR) throw EReachError(ReachFailure{FaultOfErrno(errno), {}, 0, errno});
    }
}

// Turns off Nagle's algorithm, so a small message is sent without waiting for earlier data to be
// acknowledged.
void SetNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// Without the self check, assigning a socket to itself would close its own descriptor.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

// Setting -1 marks the socket as empty, so a second call does not close a number the system may
// have given to something else.
void Socket::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Tries each address the name resolves to and returns the first that connects, as a blocking
// socket. If none does, the failure of the last address tried is the one thrown.
Socket ConnectTcp(const std::string& host, int port, int timeoutMs) {
    const std::string where = host + ":" + std::to_string(port);
    if (host.empty()) throw rtl::ENetError("Endereço do servidor de aplicação não informado.");
    if (port <= 0 || port > 65535)
        throw rtl::ENetError("Porta do servidor de aplicação inválida: " + std::to_string(port) + ".");
    addrinfo hints{};
    hints.ai_family = 0;  // IPv4 or IPv6, whichever the name gives
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // Only EAI_SYSTEM leaves its cause in errno; other lookup errors are reported as NotFound with
    // system error 0.
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw EReachError(ReachFailure{rc == EAI_SYSTEM ? FaultOfErrno(errno) : ReachFault::NotFound, where, 0,
                                       rc == EAI_SYSTEM ? errno : 0});
    // Counted from after the name lookup and shared by all addresses: if the first uses up the
    // time, a later one gets a poll of 0 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ReachFailure lastError{ReachFault::NotFound, where, timeoutMs, 0};
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
        if (!s.Valid()) {
            lastError = ReachFailure{FaultOfErrno(errno), where, timeoutMs, errno};
            continue;
        }
        int rc = ::connect(s.Fd(), ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            if (!WaitFor(s.Fd(), POLLOUT, deadline)) {
                lastError = ReachFailure{ReachFault::Timeout, where, timeoutMs, 0};
                continue;
            }
            // Writable means only that the attempt has ended. SO_ERROR tells how, and copying it
            // to errno lets the check below treat immediate and delayed failures alike.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
            errno = err;
        }
        if (rc != 0) {
            lastError = ReachFailure{FaultOfErrno(errno), where, timeoutMs, errno};
            continue;
        }
        // Back to blocking: the call path waits in recv with a deadline.
        ::fcntl(s.Fd(), F_SETFL, ::fcntl(s.Fd(), F_GETFL) & ~O_NONBLOCK);
        SetNoDelay(s.Fd());
        ::freeaddrinfo(found);
        return s;
    }
    ::freeaddrinfo(found);
    throw EReachError(lastError);
}

// MSG_DONTWAIT keeps a blocking socket from waiting inside send, so waiting happens in WaitFor,
// where the deadline holds. MSG_NOSIGNAL turns a vanished peer into EPIPE, reported as Closed,
// instead of a signal.
void SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
            continue;
        }
        throw EReachError(ReachFailure{FaultOfErrno(errno), {}, 0, errno});
    }
}

// 250 ms becomes 0 s and 250000 µs. A value of 0 removes the limit, and recv may then block
// indefinitely.
void SetReceiveTimeout(int fd, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Returns as soon as at least one byte is there, often fewer than max. max must be above 0, since
// a zero-length recv returns 0 and would be taken for a closed connection.
std::size_t ReceiveSome(int fd, char* out, std::size_t max, Clock::time_point deadline) {
    for (;;) {
        if (Clock::now() >= deadline) throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
        // Blocking sockets wait here (bounded by their receive timeout);
        // non-blocking ones fall through to poll.
        ssize_t n = ::recv(fd, out, max, 0);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd, POLLIN, deadline)) throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
            continue;
        }
        throw EReachError(ReachFailure{FaultOfErrno(errno), {}, 0, errno});
    }
}

// Asks whether an idle connection can still be used, without waiting or consuming data. Having
// nothing to read is the good case.
bool PeerClosed(int fd) {
    char c;
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return !(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    // Bytes nobody asked for: the stream is out of step; do not reuse it.
    return true;
}

}  // namespace net
