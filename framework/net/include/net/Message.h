#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

namespace net {

// Bounds on decoding one message from the network. A message that exceeds
// any of them is refused with rtl::EDecodeError before memory is reserved.
// Whatever the limits, decoding a message never takes more memory than its
// own size (plus 64 KiB): a message whose values would cost more, such as
// a long array of 1-byte nils, is refused at the array's header.
struct MessageLimits {
    std::size_t maxMessageBytes = 16u << 20;  // one whole frame
    std::size_t maxTextBytes = 1u << 20;      // one text value
    std::size_t maxBinaryBytes = 16u << 20;   // one binary value (a packet)
    std::size_t maxArrayLength = 100'000;     // elements of one array
    std::size_t maxDepth = 16;                // nesting of arrays
    // What a client accepts from the server: packets may be large.
    static MessageLimits ForClient();
};

struct CallError {
    std::int64_t code = 0;  // net::ErrorCode
    std::string message;    // for the user, Portuguese
};

struct Request {
    std::uint32_t id = 0;
    std::string method;
    rtl::VariantArray params;
};

struct Response {
    std::uint32_t id = 0;
    std::optional<CallError> error;  // set: the call failed, result is null
    rtl::Variant result;
};

// A request that is well formed but carries a text that is not UTF-8. The
// server refuses it with BadArguments and goes on with the connection.
class EBadText : public rtl::EDecodeError {
public:
    EBadText(std::uint32_t id, const std::string& message) : rtl::EDecodeError(message), id_(id) {}
    std::uint32_t RequestId() const { return id_; }

private:
    std::uint32_t id_;
};

// One value in MessagePack: null, boolean, integer, float64, text (str),
// array, binary (bin) and date-time (ext type 1: float64 day count).
void AppendValue(std::string& out, const rtl::Variant& value);
std::string EncodeValue(const rtl::Variant& value);
// Decodes exactly one value filling the whole of `bytes`.
rtl::Variant DecodeValue(std::string_view bytes, const MessageLimits& limits = {});

std::string EncodeRequest(const Request& request);
std::string EncodeResponse(const Response& response);
// The same, appended to `out` (after a frame header, say) without a copy.
void AppendRequest(std::string& out, std::uint32_t id, const std::string& method, const rtl::VariantArray& params);
void AppendResponse(std::string& out, const Response& response);
// The same, but when the result ends with a binary value (a packet) of at
// least `minTail` bytes, its bytes are left out of `out` and given back in
// `tail`: the message is `out` followed by `tail`, sent without copying the
// packet. Otherwise `tail` is left empty.
void AppendResponse(std::string& out, const Response& response, std::size_t minTail, rtl::Bytes& tail);
// Both throw rtl::EDecodeError with a clear message when `bytes` is not a
// well-formed message of that type within the limits, or holds a text that
// is not UTF-8 (DecodeRequest throws EBadText for that, with the id).
Request DecodeRequest(std::string_view bytes, const MessageLimits& limits = {});
// The same into `into` (what it held is replaced), sparing a move per call.
void DecodeRequest(std::string_view bytes, const MessageLimits& limits, Request& into);
// With `owner` (the block that holds `bytes`), binary results view the
// received bytes and keep the block alive instead of copying them.
Response DecodeResponse(std::string_view bytes, const MessageLimits& limits = {},
                        std::shared_ptr<const void> owner = {});
// The same into `into` (what it held is replaced).
void DecodeResponse(std::string_view bytes, const MessageLimits& limits, std::shared_ptr<const void> owner,
                    Response& into);

}  // namespace net
