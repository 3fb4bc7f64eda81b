// Data and change packets as the client and the server decode them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/Packet.h"
#include "rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rtl::Bytes packet(std::string(reinterpret_cast<const char*>(data), size));
    db::DecodeLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxRows = 100'000;
    limits.maxTextBytes = 1 << 16;
    try {
        db::RowTable t = db::DecodePacket(packet, limits);
        // Whatever decodes must read back and encode again without trouble.
        for (std::size_t r = 0; r < t.RowCount(); ++r)
            for (std::size_t c = 0; c < t.FieldCount(); ++c) (void)t.Value(r, c);
        (void)db::EncodePacket(t);
    } catch (const rtl::EDecodeError&) {
    }
    try {
        db::ChangePacket c = db::DecodeChangePacket(packet, limits);
        (void)db::EncodeChangePacket(c);
    } catch (const rtl::EDecodeError&) {
    }
    return 0;
}
