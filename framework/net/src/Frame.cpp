#include "net/Frame.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rtl/Exceptions.h"

namespace net {

std::string FrameOf(std::string_view body) {
    std::string out;
    out.reserve(kFrameHeaderBytes + body.size());
    BeginFrame(out);
    out.append(body);
    FinishFrame(out);
    return out;
}

void BeginFrame(std::string& buffer) {
    buffer.clear();
    buffer.append(kFrameHeaderBytes, '\0');
}

void FinishFrame(std::string& buffer) { FinishFrameAt(buffer, 0); }

// `followingBytes` counts body bytes that are sent after the buffer and never copied in. A total
// of 258 is stored as 0, 0, 1, 2.
void FinishFrameAt(std::string& buffer, std::size_t at, std::size_t followingBytes) {
    const auto n = static_cast<std::uint32_t>(buffer.size() - at - kFrameHeaderBytes + followingBytes);
    for (std::size_t i = 0; i < 4; ++i) buffer[at + i] = static_cast<char>(n >> (24 - 8 * i));
}

namespace {

// Blocks from this size on are mapped by the buffer itself: grown by moving
// their pages and given back whole when freed, whatever the allocator's
// thresholds (a server that keeps freed answers in its arenas would also
// keep, and copy on every growth, a large frame a client sends before login).
constexpr std::size_t kMappedBytes = 1u << 20;

void Release(void* data, std::size_t cap) {
    if (!data) return;
    if (cap >= kMappedBytes) munmap(data, cap);
    else std::free(data);
}

}  // namespace

FrameBuffer::~FrameBuffer() { Release(data_, cap_); }

FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept
    : data_(other.data_),
      cap_(other.cap_),
      start_(other.start_),
      used_(other.used_),
      max_(other.max_),
      sizing_(other.sizing_) {
    // Both objects would otherwise free the same block. The emptied one can still grow again,
    // since realloc of null allocates.
    other.data_ = nullptr;
    other.cap_ = other.start_ = other.used_ = 0;
}

// Zero means either an incomplete header or an empty frame, so Next checks the header's size
// itself.
std::size_t FrameBuffer::DeclaredLength() const {
    if (used_ - start_ < kFrameHeaderBytes) return 0;
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(data_[start_ + i]);
    return n;
}

// May move or reuse the block, so bodies from Next must be finished with first, unless TakeStorage
// took the block.
char* FrameBuffer::Room(std::size_t& room) {
    if (start_ == used_) start_ = used_ = 0;
    if (sizing_ == Sizing::WholeFrame) {
        const std::size_t declared = DeclaredLength();
        const std::size_t whole = kFrameHeaderBytes + declared;
        if (declared > 0 && declared <= max_ && used_ - start_ < whole) {
            if (cap_ - start_ < whole) {
                // One block of the frame's size, the bytes already in at its start.
                Compact();
                // This can also shrink the block, but used_ is below `whole`, so no received byte
                // is cut off.
                Resize(whole);
            }
            room = cap_ - used_;
            return data_ + used_;
        }
    }
    if (cap_ - used_ < kMinRoom && start_ > 0) Compact();
    if (cap_ - used_ < kMinRoom) {
        // Doubling, capped per step: memory follows the bytes received.
        std::size_t grown = cap_ == 0 ? kFirstBytes : cap_ + std::min(cap_, kMaxStep);
        // No more than the frame being received still needs, plus a little.
        const std::size_t declared = DeclaredLength();
        if (declared > 0 && declared <= max_) {
            const std::size_t whole = kFrameHeaderBytes + declared + kMinRoom;
            // Without the second test a block already past `whole` would be cut instead of grown.
            if (grown > whole && whole > cap_) grown = whole;
        }
        Resize(grown);
    }
    room = cap_ - used_;
    return data_ + used_;
}

char* FrameBuffer::Reserve(std::size_t n) {
    std::size_t room = 0;
    char* at = Room(room);
    if (room >= n) return at;
    Resize(used_ + n);
    return data_ + used_;
}

void FrameBuffer::Compact() {
    std::memmove(data_, data_ + start_, used_ - start_);
    used_ -= start_;
    start_ = 0;
}

void FrameBuffer::Resize(std::size_t bytes) {
    if (bytes < kMappedBytes && cap_ < kMappedBytes) {
        void* p = std::realloc(data_, bytes);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        cap_ = bytes;
        return;
    }
    // The kernel rounds the length to whole pages; the capacity stays what was asked.
    bytes = std::max(bytes, kMappedBytes);
    void* p;
    if (cap_ >= kMappedBytes) {
        p = mremap(data_, cap_, bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
    } else {
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (used_) std::memcpy(p, data_, used_);
        std::free(data_);
    }
    data_ = static_cast<char*>(p);
    cap_ = bytes;
}

void FrameBuffer::Shrink() {
    if (start_ != used_ || cap_ <= kKeepBytes) return;
    Clear();
}

void FrameBuffer::Clear() {
    Release(data_, cap_);
    data_ = nullptr;
    cap_ = start_ = used_ = 0;
}

std::shared_ptr<const void> FrameBuffer::TakeStorage() {
    if (start_ != used_ || start_ < kKeepBytes) return nullptr;
    std::shared_ptr<const void> block(data_, [cap = cap_](const void* p) { Release(const_cast<void*>(p), cap); });
    data_ = nullptr;
    cap_ = start_ = used_ = 0;
    return block;
}

FrameBuffer::Status FrameBuffer::Next(std::string_view& body) {
    if (used_ - start_ < kFrameHeaderBytes) return Status::NeedMore;
    const std::size_t n = DeclaredLength();
    // start_ stays put here, so RefuseLargeFrame can still read the refused length.
    if (n > max_) return Status::TooLarge;
    if (used_ - start_ - kFrameHeaderBytes < n) return Status::NeedMore;
    body = std::string_view(data_ + start_ + kFrameHeaderBytes, n);
    start_ += kFrameHeaderBytes + n;
    return Status::Frame;
}

void RefuseLargeFrame(const FrameBuffer& buffer) {
    throw rtl::ENetError("Resposta do servidor de aplicação excede o tamanho máximo (" +
                         std::to_string(buffer.DeclaredLength()) + " bytes).");
}

}  // namespace net
