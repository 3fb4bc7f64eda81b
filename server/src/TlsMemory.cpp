/*
 * Wraps malloc, realloc and free for OpenSSL so that each block remembers its size, and keeps a
 * running total in whichever counter the current thread points at. TlsMemoryScope sets that
 * pointer and its destructor puts back the previous one, so scopes nest. Outside a scope blocks
 * still get their header, but nothing is counted.
 */
#include "TlsMemory.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

namespace srv {
namespace {

// Each block carries its size in front, so a free takes off what the
// allocation added. 16 bytes keep the block as aligned as malloc's.
constexpr std::size_t kHeader = 16;

thread_local std::atomic<long>* counting = nullptr;

void Count(long delta) {
    if (counting) counting->fetch_add(delta, std::memory_order_relaxed);
}

void* Allocate(std::size_t n, const char*, int) {
    auto* block = static_cast<char*>(std::malloc(n + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &n, sizeof n);
    Count(static_cast<long>(n));
    return block + kHeader;
}

void Release(void* p, const char*, int) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHeader;
    std::size_t n = 0;
    std::memcpy(&n, block, sizeof n);
    // The bytes come off the counter set at the time of the free, whichever one was charged for
    // them.
    Count(-static_cast<long>(n));
    std::free(block);
}

void* Reallocate(void* p, std::size_t n, const char* file, int line) {
    if (!p) return Allocate(n, file, line);
    if (n == 0) {
        Release(p, file, line);
        return nullptr;
    }
    char* block = static_cast<char*>(p) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    auto* grown = static_cast<char*>(std::realloc(block, n + kHeader));
    // The old block is still valid here, so its count stays. On success only the difference
    // counts: 100 to 150 bytes adds 50.
    if (!grown) return nullptr;
    std::memcpy(grown, &n, sizeof n);
    Count(static_cast<long>(n) - static_cast<long>(old));
    return grown + kHeader;
}

}  // namespace

bool CountTlsMemory() { return CRYPTO_set_mem_functions(Allocate, Reallocate, Release) == 1; }

TlsMemoryScope::TlsMemoryScope(std::atomic<long>& bytes) : previous_(counting) { counting = &bytes; }

TlsMemoryScope::~TlsMemoryScope() { counting = previous_; }

}  // namespace srv
