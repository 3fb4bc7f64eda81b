#include "support/HalfOpenTls.h"
#include "support/UncheckedTlsClient.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackSocket.h"

namespace support {

namespace {

// The ClientHello of a TLS 1.3 client, as bytes; empty when OpenSSL fails.
std::string ClientHello() {
    SSL_CTX* ctx = support::UncheckedTlsClient();
    SSL* ssl = SSL_new(ctx);
    if (!ssl) return {};
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);  // empty: "wait", so the client stops after its hello
    SSL_set_bio(ssl, in, out);
    SSL_connect(ssl);
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(out, &bytes);
    std::string hello = n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
    SSL_free(ssl);
    return hello;
}

}  // namespace

HalfOpenTls::HalfOpenTls(const std::string& source, int port)
    : fd_(source.empty() ? ConnectLoopback(port) : ConnectFromLoopback(source.c_str(), port)) {
    if (fd_ < 0) return;
    // Made apart from the socket: a client reading it could take a reply
    // that came at once and finish the handshake.
    const std::string hello = ClientHello();
    if (hello.empty() || ::send(fd_, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

bool HalfOpenTls::Replied(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && poll(&p, 1, timeoutMs) == 1;
}

HalfOpenTls::~HalfOpenTls() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace support
