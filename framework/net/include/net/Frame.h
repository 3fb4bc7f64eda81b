#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/Socket.h"

namespace net {

// Every message travels as one frame: a 4-byte big-endian length, then that
// many bytes holding one MessagePack value.
inline constexpr std::size_t kFrameHeaderBytes = 4;

// Prepends the frame header to `body`.
std::string FrameOf(std::string_view body);
// Reserves room for the header at the start of `buffer`, and later writes it.
void BeginFrame(std::string& buffer);
void FinishFrame(std::string& buffer);

// Collects received bytes and cuts them into frames.
class FrameBuffer {
public:
    enum class Status { NeedMore, Frame, TooLarge };

    explicit FrameBuffer(std::size_t maxFrameBytes) : max_(maxFrameBytes) {}

    // Room for `want` more received bytes; Commit says how many arrived.
    char* Reserve(std::size_t want);
    void Commit(std::size_t n) { used_ += n; }
    bool Empty() const { return used_ == start_; }
    std::size_t Buffered() const { return used_ - start_; }
    // Length the current frame declares (0 while the header is incomplete).
    std::size_t DeclaredLength() const;
    // On Frame, `body` views the frame's bytes until the next call.
    Status Next(std::string_view& body);

private:
    std::string data_;  // storage; bytes [start_, used_) are received and unread
    std::size_t start_ = 0;
    std::size_t used_ = 0;
    std::size_t max_;
};

// Reads one whole frame from a blocking socket before `deadline`. Throws
// rtl::ENetError on time-out, closed peer, or a frame over the limit.
std::string_view ReadFrame(int fd, FrameBuffer& buffer, Clock::time_point deadline);

}  // namespace net
