#include "support/HalfOpenTls.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "support/LoopbackSocket.h"

namespace support {

HalfOpenTls::HalfOpenTls(const std::string& source, int port)
    : fd_(source.empty() ? ConnectLoopback(port) : ConnectFromLoopback(source.c_str(), port)) {
    static SSL_CTX* ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(c, TLS1_3_VERSION);
        SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        return c;
    }();
    if (fd_ < 0) return;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    SSL_connect(ssl_);  // sends the ClientHello, then would wait for the reply
}

bool HalfOpenTls::Replied(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && poll(&p, 1, timeoutMs) == 1;
}

HalfOpenTls::~HalfOpenTls() {
    SSL_free(ssl_);
    if (fd_ >= 0) close(fd_);
}

}  // namespace support
