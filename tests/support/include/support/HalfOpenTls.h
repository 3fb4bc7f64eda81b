#pragma once
#include <string>

namespace support {

// A TLS handshake begun and never finished: a connection from `source` (a
// loopback address; empty: whichever the system picks) to 127.0.0.1:port
// that has sent its ClientHello and leaves the server's reply unread. Fd()
// is -1 when the connection failed.
class HalfOpenTls {
public:
    HalfOpenTls(const std::string& source, int port);
    ~HalfOpenTls();
    HalfOpenTls(const HalfOpenTls&) = delete;
    HalfOpenTls& operator=(const HalfOpenTls&) = delete;
    int Fd() const { return fd_; }
    // Whether the server's reply came within `timeoutMs` (left unread).
    bool Replied(int timeoutMs) const;

private:
    int fd_;
};

}  // namespace support
