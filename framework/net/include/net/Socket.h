#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

using Clock = std::chrono::steady_clock;

// An owned socket descriptor, closed on destruction.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Reset(); }

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

private:
    int fd_ = -1;
};

// Connects over TCP within `timeoutMs` (names are resolved; IPv4 and IPv6),
// with TCP_NODELAY. Throws rtl::ENetError with a Portuguese message.
Socket ConnectTcp(const std::string& host, int port, int timeoutMs);

// Blocking sends and receives bounded by a deadline. Both throw
// rtl::ENetError on time-out, on a closed peer or on a socket error.
void SendAll(int fd, std::string_view bytes, Clock::time_point deadline);
// Receives at least one and at most `max` bytes into `out`; returns how many.
// On a blocking socket with SetReceiveTimeout the wait is one system call.
std::size_t ReceiveSome(int fd, char* out, std::size_t max, Clock::time_point deadline);
// The longest a blocking receive waits before ReceiveSome looks at its deadline.
void SetReceiveTimeout(int fd, int timeoutMs);

// True when the peer has closed its side (or the socket failed) while no
// answer is owed: a cheap check before reusing an idle connection.
bool PeerClosed(int fd);

}  // namespace net
