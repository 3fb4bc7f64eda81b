#pragma once
// Writing packets: the MessagePack writer over a packet's bytes, and the
// header data and change packets share.
#include <cstdint>
#include <string_view>
#include <vector>

#include "PacketBytes.h"
#include "PacketFormat.h"
#include "db/RowTable.h"
#include "rtl/MessagePackWriter.h"

namespace db {

using Packer = rtl::MessagePackWriter<PacketBytes>;

__attribute__((visibility("hidden"))) inline void PackHeader(PacketBytes& out, std::string_view tag, std::uint32_t items,
                                                             const std::vector<FieldDef>& fields) {
    Packer pk(out);
    pk.ArrayHeader(items);
    pk.Text(tag);
    pk.Unsigned(packet::kVersion);
    pk.ArrayHeader(fields.size());
    for (const auto& f : fields) {
        pk.ArrayHeader(packet::kFieldItems);
        pk.Text(f.name);
        pk.Unsigned(std::uint8_t(f.type));
        pk.Unsigned(std::uint32_t(f.size < 0 ? 0 : f.size));
    }
}

}  // namespace db
