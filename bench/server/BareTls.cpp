#include "BareTls.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <stdexcept>

namespace bench {
namespace {

bool ReadExactly(SSL* ssl, char* buf, std::size_t n) {
    for (std::size_t got = 0; got < n;) {
        const int r = SSL_read(ssl, buf + got, static_cast<int>(n - got));
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(SSL* ssl, const char* buf, std::size_t n) {
    return SSL_write(ssl, buf, static_cast<int>(n)) == static_cast<int>(n);  // blocking: all or nothing
}

// Runs in the echo's process: one connection, answered until it closes.
void ServeOne(int fd, const std::string& certFile, const std::string& keyFile, std::size_t request,
              std::size_t response) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return;
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    SSL_CTX_set_num_tickets(ctx, 0);
    // One receive per record, as rec-server reads what has arrived at once.
    SSL_CTX_set_read_ahead(ctx, 1);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return;
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) return;
    std::vector<char> in(request), out(response, 'y');
    while (ReadExactly(ssl, in.data(), in.size()) && WriteAll(ssl, out.data(), out.size())) {
    }
}

}  // namespace

// Capturing by reference works because the base constructor calls the function in the child before
// it returns, while the arguments are still alive.
TlsEchoServer::TlsEchoServer(const std::string& certFile, const std::string& keyFile, std::size_t request,
                             std::size_t response)
    : ForkedEcho("eco TLS", [&](int fd) { ServeOne(fd, certFile, keyFile, request, response); }) {}

TlsBareClient::TlsBareClient(int port, const std::string& caFile, std::size_t request, std::size_t response)
    : fd_(ConnectLoopback(port, "eco TLS")), out_(request, 'x'), in_(response) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        close(fd_);
        throw std::runtime_error("eco TLS: SSL_CTX_new");
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_read_ahead(ctx, 1);  // as the client of rec-server does
    const bool trusted = SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) == 1;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session keeps its own reference
    // The destructor does not run when a constructor throws, so this branch releases everything
    // itself. SSL_free accepts null, which covers a failed SSL_new.
    if (!trusted || !ssl_ || SSL_set_fd(ssl_, fd_) != 1 || SSL_connect(ssl_) != 1) {
        SSL_free(ssl_);
        close(fd_);
        throw std::runtime_error("eco TLS: handshake");
    }
}

TlsBareClient::~TlsBareClient() {
    // The close notice makes the echo's pending read fail, so its child exits. SSL_set_fd does not
    // hand over the descriptor, hence the separate close.
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    close(fd_);
}

void TlsBareClient::RoundTrip() {
    if (!WriteAll(ssl_, out_.data(), out_.size()) || !ReadExactly(ssl_, in_.data(), in_.size()))
        throw std::runtime_error("eco TLS encerrado");
}

}  // namespace bench
