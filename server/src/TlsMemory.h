#pragma once
#include <atomic>

namespace srv {

// OpenSSL's allocations counted per TLS session, so that what a
// connection's TLS state holds counts in what a client may make the server
// keep before it logs in. Installed once, before OpenSSL has allocated
// anything (the first thing rec-server does); false when that was too late,
// and then sessions count nothing.
bool CountTlsMemory();

// While it lives, OpenSSL's allocations and frees on this thread are added
// to and taken from `bytes`. A session wraps each of its calls in one.
class TlsMemoryScope {
public:
    explicit TlsMemoryScope(std::atomic<long>& bytes);
    ~TlsMemoryScope();
    TlsMemoryScope(const TlsMemoryScope&) = delete;
    TlsMemoryScope& operator=(const TlsMemoryScope&) = delete;

private:
    std::atomic<long>* previous_;
};

}  // namespace srv
