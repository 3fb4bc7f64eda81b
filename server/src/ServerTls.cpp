/*
 * Runs TLS over memory buffers, leaving the socket to the caller. A context loads the certificate
 * and key, and each session is created from whichever context is current at that moment. Wire
 * bytes enter through Feed and come out decrypted from Read, while Write encrypts and TakeOutput
 * collects what must be sent. Read also drives the handshake, so its replies wait in the output
 * buffer and TakeOutput is needed after Read as well as after Write. The context has a mutex for
 * use by several threads; a session has no lock of its own.
 */
#include "ServerTls.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>

#include "TlsMemory.h"
#include "net/Tls.h"
#include "rtl/Exceptions.h"

namespace srv {

TlsServerContext::TlsServerContext(const std::string& certificateFile, const std::string& keyFile)
    : file_(certificateFile) {
    // A constructor that throws gets no destructor call, so each failure path below frees ctx_ by
    // hand, after the error text has been fetched.
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_) throw rtl::Exception("Não foi possível iniciar o TLS: " + net::OpenSslError());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_3_VERSION);
    // AES-128 first: as safe for this use, cheaper per record.
    SSL_CTX_set_ciphersuites(ctx_, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    // No session tickets: nothing arrives at a client that it did not ask for.
    SSL_CTX_set_num_tickets(ctx_, 0);
    // Read and write buffers go back whenever a record has been handled: an
    // idle or half-open session then holds only its state.
    SSL_CTX_set_mode(ctx_, SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
    if (SSL_CTX_use_certificate_chain_file(ctx_, certificateFile.c_str()) != 1) {
        const std::string why = net::OpenSslError();
        SSL_CTX_free(ctx_);
        throw rtl::Exception("Não foi possível ler o certificado TLS " + certificateFile + ": " + why);
    }
    if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // Peeked rather than taken, so the error is still queued for OpenSslError. OpenSSL
        // compares the key with the certificate already loaded, so a mismatch can surface here as
        // a failed load and gets its own message.
        const unsigned long first = ERR_peek_error();
        const bool mismatch = ERR_GET_LIB(first) == ERR_LIB_X509 && ERR_GET_REASON(first) == X509_R_KEY_VALUES_MISMATCH;
        const std::string why = net::OpenSslError();
        if (mismatch) {
            SSL_CTX_free(ctx_);
            throw rtl::Exception("A chave TLS " + keyFile + " não corresponde ao certificado " + certificateFile + ".");
        }
        SSL_CTX_free(ctx_);
        throw rtl::Exception("Não foi possível ler a chave TLS " + keyFile + ": " + why);
    }
    if (SSL_CTX_check_private_key(ctx_) != 1) {
        SSL_CTX_free(ctx_);
        throw rtl::Exception("A chave TLS " + keyFile + " não corresponde ao certificado " + certificateFile + ".");
    }
}

TlsServerContext::~TlsServerContext() { SSL_CTX_free(ctx_); }

SSL* TlsServerContext::NewSession() const {
    // SSL_new takes its own reference to the context. Doing so under the lock keeps TakeOver from
    // swapping the pointer, and the old context from being freed, halfway through.
    std::lock_guard g(mutex_);
    return SSL_new(ctx_);
}

void TlsServerContext::TakeOver(TlsServerContext& fresh) {
    // Locks this object only, so no other thread may be using `fresh` during the swap.
    std::lock_guard g(mutex_);
    std::swap(ctx_, fresh.ctx_);  // the old one goes with `fresh`, once its sessions have
    std::swap(file_, fresh.file_);
}

std::string TlsServerContext::CertificateFile() const {
    std::lock_guard g(mutex_);
    return file_;
}

std::time_t TlsServerContext::NotAfter() const {
    std::lock_guard g(mutex_);
    const X509* cert = SSL_CTX_get0_certificate(ctx_);
    std::tm end{};
    // 0 stands for an end that could not be read, not for a date.
    if (!cert || ASN1_TIME_to_tm(X509_get0_notAfter(cert), &end) != 1) return 0;
    // The certificate's time is UTC; mktime would shift it by the local time zone.
    return timegm(&end);
}

void TlsServerContext::WarmThisThread() const {
    SSL_CTX* clientCtx = SSL_CTX_new(TLS_client_method());
    SSL* client = clientCtx ? SSL_new(clientCtx) : nullptr;
    SSL* server = NewSession();
    BIO *toServer = nullptr, *toClient = nullptr;
    if (client && server && BIO_new_bio_pair(&toServer, 0, &toClient, 0) == 1) {
        SSL_set_bio(server, toServer, toServer);
        SSL_set_bio(client, toClient, toClient);
        SSL_set_accept_state(server);
        SSL_set_connect_state(client);
        // Each round lets both sides answer what the other wrote: typically the client's hello and
        // the server's reply in the first, both Finished messages in the second. The limit of 16
        // ends the loop if the handshake cannot complete.
        for (int round = 0; round < 16 && !(SSL_is_init_finished(client) && SSL_is_init_finished(server)); ++round) {
            SSL_do_handshake(client);
            SSL_do_handshake(server);
        }
    }
    SSL_free(client);
    SSL_free(server);
    SSL_CTX_free(clientCtx);
    // Errors left by a failed warm-up would otherwise mislead SSL_get_error for the next session
    // on this thread.
    ERR_clear_error();
}

TlsServerSession::TlsServerSession(const TlsServerContext& context) {
    TlsMemoryScope counted(memory_);
    // Whichever certificate is in use, the session's allocations are its own.
    ssl_ = context.NewSession();
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    if (!ssl_ || !in_ || !out_) throw std::bad_alloc();
    BIO_set_mem_eof_return(in_, -1);  // an empty input means "wait", not end of stream
    // From here ssl_ owns both BIOs; in_ and out_ are only borrowed pointers and must not be freed
    // separately.
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_accept_state(ssl_);
}

TlsServerSession::~TlsServerSession() {
    TlsMemoryScope counted(memory_);
    SSL_free(ssl_);
}

// Only stores the bytes; decryption and its errors come with Read. BIO_write takes an int length,
// hence the chunks.
void TlsServerSession::Feed(const char* bytes, std::size_t n) {
    TlsMemoryScope counted(memory_);
    while (n > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
        const int w = BIO_write(in_, bytes, chunk);
        if (w <= 0) throw std::bad_alloc();
        bytes += w;
        n -= static_cast<std::size_t>(w);
        fed_ += static_cast<std::size_t>(w);
    }
}

void TlsServerSession::ShrinkInput() {
    // Unread input must stay, as replacing the BIO would lose it. fed_ is a running total, not a
    // peak: 200 KiB leaves the buffer alone, and a further 100 KiB, once consumed, passes the 256
    // KiB limit and replaces it.
    if (fed_ <= kKeepBytes || BIO_ctrl_pending(in_) != 0) return;
    BIO* fresh = BIO_new(BIO_s_mem());
    // Without memory for a new BIO the old one stays in use, and fed_ is left alone so that a
    // later Read tries again.
    if (!fresh) return;
    BIO_set_mem_eof_return(fresh, -1);
    in_ = fresh;
    SSL_set0_rbio(ssl_, in_);
    fed_ = 0;
}

long TlsServerSession::Read(char* out, std::size_t max) {
    TlsMemoryScope counted(memory_);
    // Everything fed has been taken: no need to ask OpenSSL again.
    if (BIO_ctrl_pending(in_) == 0 && SSL_pending(ssl_) == 0 && SSL_is_init_finished(ssl_)) {
        ShrinkInput();
        return 0;
    }
    // Also advances an unfinished handshake, which is why the shortcut above requires a finished
    // one. One call may return less than is available, so callers repeat until 0.
    const int rc = SSL_read(ssl_, out, static_cast<int>(std::min<std::size_t>(max, INT_MAX)));
    if (rc > 0) return rc;
    const int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_READ) {
        ShrinkInput();
        return 0;
    }
    // Both endings return -1; this flag tells a close_notify from a failure.
    peerClosed_ = e == SSL_ERROR_ZERO_RETURN;
    error_ = peerClosed_ ? std::string("sessão encerrada pelo cliente") : net::OpenSslError();
    ERR_clear_error();  // kept empty between calls, as SSL_get_error needs
    return -1;
}

bool TlsServerSession::Write(std::string_view plain) {
    // SSL_write reports a zero length as an error, which would look like a failed session.
    if (plain.empty()) return true;
    TlsMemoryScope counted(memory_);
    // Call it once HandshakeDone is true: before that, SSL_write tries to finish the handshake
    // first and fails if client bytes are lacking.
    if (SSL_write(ssl_, plain.data(), static_cast<int>(plain.size())) > 0) return true;
    error_ = net::OpenSslError();
    return false;
}

void TlsServerSession::TakeOutput(std::string& wire) {
    const std::size_t n = BIO_ctrl_pending(out_);
    if (n == 0) return;
    TlsMemoryScope counted(memory_);
    // Read out rather than reset: a reset zeroes the whole buffer every time.
    const std::size_t at = wire.size();
    wire.resize(at + n);
    const int got = BIO_read(out_, wire.data() + at, static_cast<int>(std::min<std::size_t>(n, INT_MAX)));
    // Trims to what was really read, so a failed read adds no zero bytes. With 100 bytes in `wire`
    // and 500 pending, it grows to 600 and the new bytes start at offset 100.
    wire.resize(at + static_cast<std::size_t>(std::max(got, 0)));
    if (static_cast<long>(n) > kKeepBytes) {
        // A memory BIO keeps its largest size: start again small.
        out_ = BIO_new(BIO_s_mem());
        if (!out_) throw std::bad_alloc();
        SSL_set0_wbio(ssl_, out_);
    }
}

}  // namespace srv
