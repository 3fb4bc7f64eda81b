#pragma once
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace srv {

// The server's certificate and key; TLS 1.3 only.
class TlsServerContext {
public:
    // Throws rtl::Exception with a clear message when either file is
    // unreadable or the key does not match the certificate.
    TlsServerContext(const std::string& certificateFile, const std::string& keyFile);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    // A session on the certificate in use now.
    SSL* NewSession() const;
    // Connections made from now on get `fresh`'s certificate and key;
    // those open keep theirs. Safe beside NewSession.
    void TakeOver(TlsServerContext& fresh);
    // When the certificate in use stops being valid, and its file.
    std::time_t NotAfter() const;
    std::string CertificateFile() const;
    // One handshake with itself in memory, on the calling thread: what
    // OpenSSL makes once per process and per thread is made then, not
    // counted against the first client a worker serves.
    void WarmThisThread() const;

private:
    mutable std::mutex mutex_;  // guards ctx_ being replaced; sessions hold their own reference
    SSL_CTX* ctx_ = nullptr;
    std::string file_;
};

// One connection's TLS as a filter between bytes on the wire and the frames
// inside: the server's own loop does every read and write on the socket, so
// TLS adds no system call and never blocks. What OpenSSL holds for it is
// counted (TlsMemory.h): its buffers go back between records, and a
// connection that has not logged in answers for the rest.
class TlsServerSession {
public:
    explicit TlsServerSession(const TlsServerContext& context);
    ~TlsServerSession();
    TlsServerSession(const TlsServerSession&) = delete;
    TlsServerSession& operator=(const TlsServerSession&) = delete;

    // Wire bytes received from the client.
    void Feed(const char* bytes, std::size_t n);
    // Decrypted bytes into `out` (at most `max`): > 0 bytes, 0 nothing more
    // for now, -1 the client ended the session (PeerClosed()) or failed it
    // (Error()).
    long Read(char* out, std::size_t max);
    // Encrypts `plain` for the client.
    bool Write(std::string_view plain);
    // Moves what is to be sent to the client to the end of `wire`.
    void TakeOutput(std::string& wire);
    const std::string& Error() const { return error_; }
    bool HandshakeDone() const { return SSL_is_init_finished(ssl_) == 1; }
    // The client said it sends nothing more (its close_notify).
    bool PeerClosed() const { return peerClosed_; }
    // Bytes OpenSSL holds for this session now.
    long MemoryBytes() const { return std::max(0L, memory_.load(std::memory_order_relaxed)); }

private:
    static constexpr long kKeepBytes = 256 * 1024;  // BIO storage kept between messages
    void ShrinkInput();

    std::atomic<long> memory_{0};  // before ssl_: counts its allocations from the first
    SSL* ssl_ = nullptr;
    std::size_t fed_ = 0;  // into in_ since it was last replaced
    BIO* in_ = nullptr;   // owned by ssl_
    BIO* out_ = nullptr;  // owned by ssl_
    std::string error_;
    bool peerClosed_ = false;
};

}  // namespace srv
