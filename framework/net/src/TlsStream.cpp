/*
 * Runs a TLS 1.3 client session over a socket that is already connected. The constructor does the
 * handshake and the certificate checks, so an object exists only once these have passed, and Send
 * and Receive then carry the data. The socket stays blocking but with short time-outs: OpenSSL
 * gives up regularly with a "want" error, and each loop uses that moment to look at the deadline.
 * SSL_set_fd does not take over the descriptor, so its owner must keep it open while the stream is
 * used and close it afterwards.
 */
#include "TlsStream.h"

#include "net/ReachError.h"
#include "net/Tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <csignal>
#include <mutex>

#include "rtl/Exceptions.h"

namespace net {
namespace {

// The buffer has the size of an IPv6 address, so it holds the result of either attempt.
bool IsIpLiteral(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

void SetSendTimeout(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// OpenSSL writes with send() without MSG_NOSIGNAL: a server gone mid-write
// must fail the call, not end the process.
void IgnoreBrokenPipe() {
    static std::once_flag once;
    // This changes the whole process, so it is done once and only if the default action is still
    // in place; a handler the program has installed is kept.
    std::call_once(once, [] {
        struct sigaction current{};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    });
}

// SSL_get_error needs an empty error queue before each operation; looking
// is cheaper than clearing its sixteen slots on every call.
void EmptyErrorQueue() {
    if (ERR_peek_error() != 0) ERR_clear_error();
}

[[noreturn]] void Timeout(const std::string& where) {
    throw EReachError(ReachFailure{ReachFault::Timeout, where, 0, 0});
}

}  // namespace

TlsStream::TlsStream(int fd, const std::string& host, int port, const TlsClientSettings& settings,
                     Clock::time_point deadline) {
    IgnoreBrokenPipe();
    const std::string where = host + ":" + std::to_string(port);
    std::string expected;
    // Checked before any TLS work, so a mistyped fingerprint is reported as a settings error and
    // not as a certificate mismatch.
    if (!settings.fingerprint.empty()) {
        expected = NormalizeFingerprint(settings.fingerprint);
        if (expected.empty())
            throw rtl::ENetError("A impressão digital configurada para o servidor de aplicação não é um SHA-256 "
                                 "válido (64 dígitos hexadecimais).");
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) throw rtl::ENetError("Não foi possível iniciar o TLS: " + OpenSslError() + ".");
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    // A record's header and body in one receive, not two.
    SSL_CTX_set_read_ahead(ctx, 1);
    if (!settings.caFile.empty()) {
        // No system certificates are loaded, so the authorities in this file are the only ones the
        // server's chain can lead to.
        if (SSL_CTX_load_verify_locations(ctx, settings.caFile.c_str(), nullptr) != 1) {
            SSL_CTX_free(ctx);
            throw rtl::ENetError("Não foi possível ler o arquivo da autoridade certificadora " + settings.caFile +
                                 ": " + OpenSslError() + ".");
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);  // the fingerprint is checked below
    }
    // The context is released before the null check, so it is not leaked when SSL_new fails.
    ssl_.reset(SSL_new(ctx));
    SSL_CTX_free(ctx);  // the session keeps its own reference
    if (!ssl_) throw rtl::ENetError("Não foi possível iniciar o TLS: " + OpenSslError() + ".");
    SSL_set_fd(ssl_.get(), fd);
    // Checking the chain alone would accept any certificate from the same authority, so it is also
    // tied to the host. Numeric addresses need their own call, as they are matched against the
    // certificate's IP entries and not its names.
    if (!settings.caFile.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
        if (IsIpLiteral(host))
            X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    // Sends the server name in the handshake (SNI), which the standard allows for names but not
    // for numeric addresses.
    if (!IsIpLiteral(host)) SSL_set_tlsext_host_name(ssl_.get(), host.c_str());

    // Blocking calls that give up every so often, so the deadline is looked at.
    SetReceiveTimeout(fd, 250);
    // A blocked handshake comes back about every 250 ms, so the deadline can be overrun by roughly
    // that much.
    SetSendTimeout(fd, 250);
    for (;;) {
        const int rc = SSL_connect(ssl_.get());
        if (rc == 1) break;
        const int error = SSL_get_error(ssl_.get(), rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (Clock::now() >= deadline) Timeout(where);
            continue;
        }
        // Looked at before the general error, so that a refused certificate gets a message naming
        // the cause and the configured CA file.
        const long verified = SSL_get_verify_result(ssl_.get());
        if (!settings.caFile.empty() && verified != X509_V_OK)
            throw rtl::ENetError("O certificado do servidor de aplicação " + where +
                                 " foi recusado: " + X509_verify_cert_error_string(verified) +
                                 ". Confira a autoridade certificadora configurada (" + settings.caFile + ").");
        const std::string detail = ERR_peek_error() ? OpenSslError()
                                                    : std::string("a conexão foi encerrada durante a negociação");
        throw rtl::ENetError("Falha na negociação TLS com o servidor de aplicação " + where + ": " + detail +
                             ". O servidor está configurado com TLS?");
    }
    // Comes on top of the CA check: with both configured, both must pass. It runs before any
    // application data is sent. Without a peer certificate, got stays empty and cannot match.
    if (!expected.empty()) {
        X509* cert = SSL_get0_peer_certificate(ssl_.get());
        std::string got;
        if (cert) {
            unsigned char md[EVP_MAX_MD_SIZE];
            unsigned int n = 0;
            X509_digest(cert, EVP_sha256(), md, &n);
            static const char* digits = "0123456789ABCDEF";
            for (unsigned int i = 0; i < n; ++i) {
                if (i) got += ':';
                got += digits[md[i] >> 4];
                got += digits[md[i] & 15];
            }
        }
        if (got != expected)
            throw rtl::ENetError("O certificado do servidor de aplicação " + where +
                                 " não é o esperado: a impressão digital recebida (" + got +
                                 ") não confere com a configurada. Conexão recusada.");
    }
    // Only the send limit changes; receives keep their 250 ms. A stalled Send therefore looks at
    // its deadline about once a second, a Receive four times as often.
    SetSendTimeout(fd, 1000);
}

void TlsStream::Send(std::string_view bytes, Clock::time_point deadline) {
    // A zero-length SSL_write does not return a positive count, so the loop below would take it
    // for a failure.
    if (bytes.empty()) return;
    for (;;) {
        EmptyErrorQueue();
        const int rc = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
        if (rc > 0) return;  // whole: partial writes are not enabled
        const int error = SSL_get_error(ssl_.get(), rc);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            if (Clock::now() >= deadline) throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
            // The retry must repeat the same buffer and length, because OpenSSL may already have
            // encrypted part of the record.
            continue;
        }
        throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
    }
}

// The deadline is checked only when nothing could be read, so data that is already there is
// returned even after it has passed. Failures other than a "want" error are reported as Closed.
std::size_t TlsStream::Receive(char* out, std::size_t max, Clock::time_point deadline) {
    for (;;) {
        EmptyErrorQueue();
        // The cap keeps max within the int that SSL_read takes; the caller just gets fewer bytes
        // and calls again.
        const int rc = SSL_read(ssl_.get(), out, static_cast<int>(std::min<std::size_t>(max, 1u << 30)));
        if (rc > 0) return static_cast<std::size_t>(rc);
        const int error = SSL_get_error(ssl_.get(), rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (Clock::now() >= deadline) throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
            continue;
        }
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
        throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
    }
}

}  // namespace net
