#include "PacketBytes.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace db {

namespace {

constexpr std::size_t kFirstBytes = 4096;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kHugePageBytes = 2u << 20;

// 4097 with unit 4096 gives 8192; 0 stays 0.
std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// `length` bytes (a multiple of a huge page) starting on a huge page's
// boundary: only whole aligned huge pages can back a region, and mmap's
// own addresses are aligned to 4 KiB only.
void* MapAligned(std::size_t length) {
    void* p = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return MAP_FAILED;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = RoundUp(start, kHugePageBytes);
    if (aligned > start) munmap(p, aligned - start);
    const std::uintptr_t end = start + length + kHugePageBytes;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

PacketBytes::~PacketBytes() {
    if (mapped_)
        munmap(data_, cap_);
    else
        std::free(data_);
}

void PacketBytes::Grow(std::size_t n) {
    const std::size_t need = size_ + n;
    // Doubling keeps moves rare over many small writes. With 4000 of 4096 bytes used, adding 200
    // gives 8192 and adding 10000 gives 14000.
    std::size_t cap = 2 * cap_;
    if (cap < need) cap = need;
    if (cap < kFirstBytes) cap = kFirstBytes;
    Resize(cap);
}

void PacketBytes::Resize(std::size_t cap) {
    if (cap < kMapBytes) {
        void* p = std::realloc(data_, cap);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        cap_ = cap;
        return;
    }
    const std::size_t length = RoundUp(cap, kHugePageBytes);
    void* p = MapAligned(length);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Only advice, before any page is touched: without huge pages the bytes are the same.
    madvise(p, length, MADV_HUGEPAGE);
    if (mapped_) {
        // The pages written so far move to the start of the new block, not copied.
        if (mremap(data_, cap_, cap_, MREMAP_MAYMOVE | MREMAP_FIXED, p) == MAP_FAILED) {
            munmap(p, length);
            throw std::bad_alloc();
        }
    } else {
        if (size_) std::memcpy(p, data_, size_);
        std::free(data_);
        mapped_ = true;
    }
    data_ = static_cast<char*>(p);
    cap_ = length;
}

rtl::Bytes PacketBytes::Take() {
    if (mapped_) {
        // Shrinking in place never moves the pages.
        const std::size_t keep = RoundUp(size_, kPageBytes);
        if (keep < cap_ && mremap(data_, cap_, keep, 0) != MAP_FAILED) cap_ = keep;
    } else if (cap_ > size_ + size_ / 8 && size_ > 0) {
        // realloc does not move a block it makes smaller.
        if (void* p = std::realloc(data_, size_)) data_ = static_cast<char*>(p);
    }
    // The members are cleared before the owner is made, so the destructor cannot free the block a
    // second time.
    char* const data = data_;
    const std::size_t size = size_, length = cap_;
    const bool mapped = mapped_;
    data_ = nullptr;
    size_ = cap_ = 0;
    mapped_ = false;
    // From here the block is the owner's alone (freed by it even if making it fails).
    std::shared_ptr<const void> owner;
    if (mapped)
        owner.reset(data, [length](const void* p) { munmap(const_cast<void*>(p), length); });
    else
        owner.reset(data, [](const void* p) { std::free(const_cast<void*>(p)); });
    return rtl::Bytes(std::move(owner), std::string_view(data, size));
}

}  // namespace db
