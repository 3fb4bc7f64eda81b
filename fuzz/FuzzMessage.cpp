// Frames and messages as the server reads them from a socket.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/Frame.h"
#include "net/Message.h"
#include "rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    net::MessageLimits limits;
    limits.maxMessageBytes = 1 << 20;
    try {
        net::DecodeRequest(bytes, limits);
    } catch (const rtl::EDecodeError&) {
    }
    try {
        net::DecodeResponse(bytes, net::MessageLimits::ForClient());
    } catch (const rtl::EDecodeError&) {
    }
    // The same bytes as a stream of frames, fed in two pieces.
    net::FrameBuffer frames(1 << 16);
    const std::size_t half = size / 2;
    for (std::string_view piece : {bytes.substr(0, half), bytes.substr(half)}) {
        std::copy(piece.begin(), piece.end(), frames.Reserve(piece.size()));
        frames.Commit(piece.size());
        std::string_view body;
        while (frames.Next(body) == net::FrameBuffer::Status::Frame) {
            try {
                net::DecodeRequest(body, limits);
            } catch (const rtl::EDecodeError&) {
            }
        }
    }
    return 0;
}
