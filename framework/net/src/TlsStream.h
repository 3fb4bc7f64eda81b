#pragma once
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <string_view>

#include "net/Socket.h"
#include "net/Tls.h"

namespace net {

// TLS 1.3 over a connected blocking socket, checked against `settings`
// before anything is sent. Every failure throws rtl::ENetError with a
// Portuguese message that says what did not match.
class TlsStream {
public:
    TlsStream(int fd, const std::string& host, int port, const TlsClientSettings& settings,
              Clock::time_point deadline);
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    void Send(std::string_view bytes, Clock::time_point deadline);
    // At least one byte and at most `max`; returns how many.
    std::size_t Receive(char* out, std::size_t max, Clock::time_point deadline);

private:
    struct SslFree {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };
    // A member, so that a constructor that throws (a refused handshake)
    // frees the session too.
    std::unique_ptr<SSL, SslFree> ssl_;
};

}  // namespace net
