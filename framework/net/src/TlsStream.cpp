/*
 * Runs the client side of TLS over a socket that is already connected. The constructor does the
 * handshake and checks the certificate against the CA file, the fingerprint or both, as
 * configured; Send and Receive then move the bytes. Short socket timeouts make the blocking
 * OpenSSL calls return regularly, so each loop can compare the clock with its deadline. Time-outs,
 * and losses after the handshake, are thrown as EReachError; setup, negotiation and certificate
 * failures as plain rtl::ENetError.
 */
#include "TlsStream.h"

#include "Fingerprint.h"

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

// Decides how the host is checked and whether its name is sent in the handshake. The buffer has
// the size of an IPv6 address and so also holds an IPv4 one.
bool IsIpLiteral(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

void SetSendTimeout(int fd, int ms) {
    // Splits milliseconds into seconds and microseconds: 250 becomes 0 s and 250000 us, 1000
    // becomes 1 s and 0 us.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// OpenSSL writes with send() without MSG_NOSIGNAL: a server gone mid-write
// must fail the call, not end the process.
void IgnoreBrokenPipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current{};
        // The first sigaction only reads the current setting; a handler the program installed
        // itself is left in place.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    });
}

// SSL_get_error needs an empty error queue before each operation; looking
// is cheaper than clearing its sixteen slots on every call.
void EmptyErrorQueue() {
    if (ERR_peek_error() != 0) ERR_clear_error();
}

[[noreturn]] void Timeout(const std::string& where) {
    // The zero says the limit in milliseconds is not known here; EReachError::FailureAt fills it
    // in.
    throw EReachError(ReachFailure{ReachFault::Timeout, where, 0, 0});
}

// Why the certificate was refused, in the user's words; OpenSSL's own go to the details.
std::string RefusalReason(long verified, const std::string& host, const std::string& caFile) {
    // Called only with a CA file configured and a result other than X509_V_OK, so the file named
    // in the text is not empty.
    switch (verified) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "ele expirou, e o administrador do servidor precisa renová-lo";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "ele ainda não vale; confira a data e a hora desta máquina";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "ele não é para o nome " + host + "; confira o endereço do servidor nas configurações";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return "ele não foi emitido por uma autoridade certificadora em que esta máquina confia; confira a "
               "autoridade configurada (" + caFile + ")";
    default:
        return "ele não pôde ser conferido; confira a autoridade certificadora configurada (" + caFile + ")";
    }
}

}  // namespace

TlsStream::TlsStream(int fd, const std::string& host, int port, const TlsClientSettings& settings,
                     Clock::time_point deadline) {
    IgnoreBrokenPipe();
    const std::string where = host + ":" + std::to_string(port);
    std::string expected;
    if (!settings.fingerprint.empty()) {
        // Checked before any TLS traffic, so a mistyped setting is reported as such and not as a
        // mismatch. From here on, an empty expected means no fingerprint was configured, which the
        // comparison after the handshake relies on.
        expected = NormalizeFingerprint(settings.fingerprint);
        if (expected.empty())
            throw rtl::ENetError("A impressão digital configurada para o servidor de aplicação não é um SHA-256 "
                                 "válido (64 dígitos hexadecimais).");
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) throw rtl::ENetError("Não foi possível iniciar o TLS nesta máquina.", "OpenSSL: " + OpenSslError());
    // A server that offers only TLS 1.2 or older fails the handshake and gets the negotiation
    // error below.
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    // A record's header and body in one receive, not two.
    SSL_CTX_set_read_ahead(ctx, 1);
    if (!settings.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, settings.caFile.c_str(), nullptr) != 1) {
            // No smart pointer owns ctx, so each way out has to free it by hand.
            SSL_CTX_free(ctx);
            throw rtl::ENetError("Não foi possível ler o arquivo da autoridade certificadora " + settings.caFile +
                                     ": confira o caminho, as permissões e se ele é um certificado PEM.",
                                 "OpenSSL: " + OpenSslError());
        }
        // A chain or name that does not pass now makes SSL_connect itself fail; the reason is read
        // afterwards with SSL_get_verify_result.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);  // the fingerprint is checked below
    }
    ssl_.reset(SSL_new(ctx));
    SSL_CTX_free(ctx);  // the session keeps its own reference
    if (!ssl_) throw rtl::ENetError("Não foi possível iniciar o TLS nesta máquina.", "OpenSSL: " + OpenSslError());
    // The descriptor is only lent: freeing the SSL object does not close it.
    SSL_set_fd(ssl_.get(), fd);
    if (!settings.caFile.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
        // Peer verification alone checks the chain, not whom the certificate was issued to. The
        // expected address or name has to be set before SSL_connect, and each kind is matched
        // against its own entries in the certificate.
        if (IsIpLiteral(host))
            X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        else
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    // The server name extension carries host names only, so it is left out for an IP address.
    if (!IsIpLiteral(host)) SSL_set_tlsext_host_name(ssl_.get(), host.c_str());

    // Blocking calls that give up every so often, so the deadline is looked at.
    SetReceiveTimeout(fd, 250);
    SetSendTimeout(fd, 250);
    // Each repeated SSL_connect continues the handshake where it stopped. The clock is looked at
    // only after a wait ends, so the deadline may be passed by about a quarter of a second.
    for (;;) {
        const int rc = SSL_connect(ssl_.get());
        if (rc == 1) break;
        const int error = SSL_get_error(ssl_.get(), rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (Clock::now() >= deadline) Timeout(where);
            continue;
        }
        // Looked at before the error queue, so a refused certificate gets its own explanation.
        // Without a CA file the result may be other than OK in normal use, since the chain is not
        // enforced, and it is ignored.
        const long verified = SSL_get_verify_result(ssl_.get());
        if (!settings.caFile.empty() && verified != X509_V_OK) {
            ERR_clear_error();
            throw rtl::ENetError("O certificado do servidor de aplicação " + where + " foi recusado: " +
                                     RefusalReason(verified, host, settings.caFile) + ".",
                                 "OpenSSL: " + std::string(X509_verify_cert_error_string(verified)) + " (" +
                                     std::to_string(verified) + ")");
        }
        // An empty queue means OpenSSL recorded no error of its own, as when the peer just closes
        // the socket.
        const std::string detail = ERR_peek_error() ? "OpenSSL: " + OpenSslError()
                                                    : std::string("a conexão foi encerrada durante a negociação");
        throw rtl::ENetError("A negociação TLS com o servidor de aplicação " + where +
                                 " falhou: confira se ele está configurado com TLS.",
                             detail);
    }
    // Runs after the handshake and before any application data is sent. With a CA file configured
    // as well, both checks must pass. The get0 call adds no reference, so there is nothing to
    // free.
    if (!expected.empty()) {
        const std::string got = FingerprintOf(SSL_get0_peer_certificate(ssl_.get()));
        if (got != expected)
            throw rtl::ENetError("O certificado do servidor de aplicação " + where +
                                     " foi recusado: a impressão digital dele não confere com a configurada.",
                                 "impressão digital recebida: " + got + "; configurada: " + expected);
    }
    // From now on a blocked send wakes about once a second, instead of four times, to look at the
    // deadline.
    SetSendTimeout(fd, 1000);
}

void TlsStream::Send(std::string_view bytes, Clock::time_point deadline) {
    // SSL_write has no defined result for zero bytes.
    if (bytes.empty()) return;
    for (;;) {
        EmptyErrorQueue();
        const int rc = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
        if (rc > 0) return;  // whole: partial writes are not enabled
        const int error = SSL_get_error(ssl_.get(), rc);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            // The clock is read only after an attempt, so even a deadline already past gets one
            // try. A write given up here may be partly sent, and OpenSSL expects the same bytes
            // next, so the stream should not be used for another message.
            if (Clock::now() >= deadline) throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
            continue;
        }
        throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
    }
}

std::size_t TlsStream::Receive(char* out, std::size_t max, Clock::time_point deadline) {
    for (;;) {
        EmptyErrorQueue();
        // SSL_read takes an int, so one call asks for at most 1 GiB. It returns as soon as some
        // bytes are there; callers needing an exact amount must loop.
        const int rc = SSL_read(ssl_.get(), out, static_cast<int>(std::min<std::size_t>(max, 1u << 30)));
        if (rc > 0) return static_cast<std::size_t>(rc);
        const int error = SSL_get_error(ssl_.get(), rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (Clock::now() >= deadline) throw EReachError(ReachFailure{ReachFault::Timeout, {}, 0, 0});
            continue;
        }
        // The end of the stream is thrown as Closed, not returned as a length of 0.
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
        throw EReachError(ReachFailure{ReachFault::Closed, {}, 0, 0});
    }
}

}  // namespace net
