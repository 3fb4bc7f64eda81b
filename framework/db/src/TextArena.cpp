#include <algorithm>
#include <cstring>

#include "RowTableImpl.h"

namespace db {

namespace {
// Chunks start small and double: most tables hold a few short texts. They
// stay under 64 KiB, since freeing a block of that size makes the allocator
// sort all of its small free blocks first.
constexpr std::size_t kFirstChunkBytes = 512;
constexpr std::size_t kChunkBytes = 32 * 1024;
}

std::string_view TextArena::Store(std::string_view text) {
    if (text.empty()) return {};
    if (!writable_ || chunks_.empty() || chunks_.back()->capacity - used_ < text.size()) {
        auto chunk = std::make_shared<Chunk>();
        const std::size_t next = chunks_.empty() ? kFirstChunkBytes : std::min(kChunkBytes, 2 * chunks_.back()->capacity);
        chunk->capacity = std::max(next, text.size());
        chunk->data = std::make_unique_for_overwrite<char[]>(chunk->capacity);  // filled by memcpy below
        chunks_.push_back(std::move(chunk));
        used_ = 0;
        writable_ = true;
    }
    char* at = chunks_.back()->data.get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

std::size_t TextArena::Bytes() const {
    std::size_t total = 0;
    for (const auto& c : chunks_) total += c->capacity;
    return total;
}

void TextArena::Clear() {
    chunks_.clear();
    used_ = 0;
    writable_ = false;
}

TextArena TextArena::ShareReadOnly() const {
    TextArena copy;
    copy.chunks_ = chunks_;
    // writable_ is still false here, so the copy's first Store opens its own chunk.
    return copy;
}

}  // namespace db
