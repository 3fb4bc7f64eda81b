#pragma once
// Writing packets: the header both kinds share, and the forms of the values
// that fill most cells (texts, float 64) written by hand, one size check
// per value instead of one per header and one per body.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <msgpack.hpp>

#include "PacketBytes.h"
#include "PacketFormat.h"
#include "db/RowTable.h"

namespace db {

using Packer = msgpack::packer<PacketBytes>;

// Hidden, like the decoder: called per cell, these are inlined or called
// directly, never through the library's symbol table.
// The shortest str form, as msgpack writes it.
__attribute__((visibility("hidden"))) inline void PackText(PacketBytes& out, std::string_view text) {
    const std::size_t n = text.size();
    char* at;
    if (n < 32) {
        at = out.Extend(1 + n);
        *at++ = char(0xa0 | n);
    } else if (n < 0x100) {
        at = out.Extend(2 + n);
        *at++ = char(0xd9);
        *at++ = char(n);
    } else if (n < 0x10000) {
        at = out.Extend(3 + n);
        *at++ = char(0xda);
        *at++ = char(n >> 8);
        *at++ = char(n);
    } else {
        at = out.Extend(5 + n);
        *at++ = char(0xdb);
        for (int shift = 24; shift >= 0; shift -= 8) *at++ = char(n >> shift);
    }
    if (n) std::memcpy(at, text.data(), n);
}

__attribute__((visibility("hidden"))) inline void PackDouble(PacketBytes& out, double value) {
    char* at = out.Extend(9);
    at[0] = char(0xcb);
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
    std::memcpy(at + 1, &bits, 8);
}

__attribute__((visibility("hidden"))) inline void PackHeader(PacketBytes& out, std::string_view tag, std::uint32_t items, const std::vector<FieldDef>& fields) {
    Packer pk(out);
    pk.pack_array(items);
    PackText(out, tag);
    pk.pack_uint64(packet::kVersion);
    pk.pack_array(std::uint32_t(fields.size()));
    for (const auto& f : fields) {
        pk.pack_array(packet::kFieldItems);
        PackText(out, f.name);
        pk.pack_uint8(std::uint8_t(f.type));
        pk.pack_uint32(std::uint32_t(f.size < 0 ? 0 : f.size));
    }
}

}  // namespace db
