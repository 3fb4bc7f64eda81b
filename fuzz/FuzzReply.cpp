// What the client does with the bytes a server sends back: frames at the
// client's limits, the response, the result convention and the data packets
// in its payload (one packet, or an array of them).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/Packet.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/ServerResult.h"
#include "rtl/Exceptions.h"

namespace {

void DecodePackets(const rtl::Variant& payload) {
    if (payload.GetKind() == rtl::Variant::Kind::Binary) {
        try {
            db::RowTable t = db::DecodePacket(payload.AsBinary());
            for (std::size_t r = 0; r < t.RowCount(); ++r)
                for (std::size_t c = 0; c < t.FieldCount(); ++c) (void)t.Value(r, c);
        } catch (const rtl::EDecodeError&) {
        }
    } else if (payload.IsArray()) {
        for (const auto& e : payload.AsArray())
            if (e.GetKind() == rtl::Variant::Kind::Binary) DecodePackets(e);
    }
}

void Reply(std::string_view body) {
    net::Response r;
    try {
        r = net::DecodeResponse(body, net::MessageLimits::ForClient());
    } catch (const rtl::EDecodeError&) {
        return;
    }
    if (r.error) return;
    try {
        DecodePackets(net::ParseServerResult(r.result).payload);
    } catch (const rtl::ENetError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Reply(bytes);
    // The same bytes as the client's stream of frames.
    net::FrameBuffer frames(net::MessageLimits::ForClient().maxMessageBytes);
    std::copy(bytes.begin(), bytes.end(), frames.Reserve(bytes.size()));
    frames.Commit(bytes.size());
    std::string_view body;
    while (frames.Next(body) == net::FrameBuffer::Status::Frame) Reply(body);
    return 0;
}
