#pragma once
// The bytes of a packet being written. A packet of a large list runs to
// tens of megabytes: growing by realloc lets the allocator move a large
// block by remapping its pages instead of copying them, and the finished
// block becomes the packet (rtl::Bytes) as it is, without another copy.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "rtl/Variant.h"

namespace db {

class PacketBytes {
public:
    PacketBytes() = default;
    ~PacketBytes() { std::free(data_); }
    PacketBytes(const PacketBytes&) = delete;
    PacketBytes& operator=(const PacketBytes&) = delete;

    // Room for `n` more bytes, to be filled at once: the size already counts them.
    char* Extend(std::size_t n) {
        if (cap_ - size_ < n) Grow(n);
        char* at = data_ + size_;
        size_ += n;
        return at;
    }
    // What msgpack's packer writes through.
    void write(const char* bytes, std::size_t n) { std::memcpy(Extend(n), bytes, n); }
    void Reserve(std::size_t total) {
        if (total > cap_) Resize(total);
    }

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::string_view View() const { return {data_, size_}; }

    // Hands the bytes over as the packet. The packet lives on in every table
    // loaded from it, so slack left by growth is given back first (shrinking
    // in place: realloc does not move a block it makes smaller).
    rtl::Bytes Take() {
        if (cap_ > size_ + size_ / 8 && size_ > 0) Resize(size_);
        const std::string_view view(data_, size_);
        rtl::Bytes out(std::shared_ptr<const void>(data_, [](const void* p) { std::free(const_cast<void*>(p)); }),
                       view);
        data_ = nullptr;
        size_ = cap_ = 0;
        return out;
    }

private:
    void Grow(std::size_t n) {
        const std::size_t need = size_ + n;
        Resize(need > 2 * cap_ ? (need > kFirstBytes ? need : kFirstBytes) : 2 * cap_);
    }
    void Resize(std::size_t cap) {
        void* p = std::realloc(data_, cap);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        cap_ = cap;
    }

    static constexpr std::size_t kFirstBytes = 4096;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

}  // namespace db
