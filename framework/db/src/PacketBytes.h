#pragma once
// The bytes of a packet being written. A packet of a large list runs to
// tens of megabytes: past kMapBytes the bytes live in pages of their own,
// which grow by remapping (never a copy of what is written) and are asked
// for as huge pages (a fault per 2 MiB, not per 4 KiB). The finished block
// becomes the packet (rtl::Bytes) as it is, without another copy.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "rtl/Variant.h"

namespace db {

class PacketBytes {
public:
    PacketBytes() = default;
    ~PacketBytes();
    PacketBytes(const PacketBytes&) = delete;
    PacketBytes& operator=(const PacketBytes&) = delete;

    // Room for `n` more bytes, to be filled at once: the size already counts them.
    char* Extend(std::size_t n) {
        if (cap_ - size_ < n) Grow(n);
        char* at = data_ + size_;
        size_ += n;
        return at;
    }
    void Append(std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
    }
    void Reserve(std::size_t total) {
        if (total > cap_) Resize(total);
    }

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::string_view View() const { return {data_, size_}; }

    // Hands the bytes over as the packet. The packet lives on in every table
    // loaded from it, so slack left by growth is given back first, in place.
    rtl::Bytes Take();

    static constexpr std::size_t kMapBytes = 1u << 20;

private:
    void Grow(std::size_t n);
    void Resize(std::size_t cap);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    bool mapped_ = false;  // pages of its own (mmap) rather than the heap's
};

}  // namespace db
