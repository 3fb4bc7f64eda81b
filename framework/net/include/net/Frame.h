#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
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
// The same for a frame that starts at offset `at` of `buffer` (appended to
// bytes still waiting to be sent), and goes on for `followingBytes` sent
// after the buffer.
void FinishFrameAt(std::string& buffer, std::size_t at, std::size_t followingBytes = 0);

// Collects received bytes and cuts them into frames. Its storage grows with
// the bytes that actually arrive, never with what a header declares: each
// step at most doubles it, so a peer that claims 16 MiB and sends one byte
// costs a few KiB. After a large frame it shrinks back (Shrink).
//
// A buffer that reads the answers to its own requests (Sizing::WholeFrame)
// instead takes storage for the whole frame once its header is in, when the
// length is within the limit: a large reply is received into one block of
// its size, not grown into step by step.
class FrameBuffer {
public:
    enum class Status { NeedMore, Frame, TooLarge };
    enum class Sizing { FollowBytes, WholeFrame };

    explicit FrameBuffer(std::size_t maxFrameBytes, Sizing sizing = Sizing::FollowBytes)
        : max_(maxFrameBytes), sizing_(sizing) {}
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;
    FrameBuffer(FrameBuffer&& other) noexcept;

    // Frames longer than this are refused (TooLarge).
    void SetMaxFrame(std::size_t maxFrameBytes) { max_ = maxFrameBytes; }
    std::size_t MaxFrame() const { return max_; }

    // Room for more received bytes (its size in `room`); Commit says how
    // many arrived.
    char* Room(std::size_t& room);
    // Room for `n` bytes already in hand (copied in from elsewhere).
    char* Reserve(std::size_t n);
    void Commit(std::size_t n) { used_ += n; }
    bool Empty() const { return used_ == start_; }
    std::size_t Buffered() const { return used_ - start_; }
    std::size_t Capacity() const { return cap_; }
    // Length the current frame declares (0 while the header is incomplete).
    std::size_t DeclaredLength() const;
    // On Frame, `body` views the frame's bytes until the next call of any
    // other member.
    Status Next(std::string_view& body);
    // Gives storage above a small size back once nothing is buffered.
    void Shrink();
    // Drops whatever is buffered and gives all the storage back.
    void Clear();
    // After Next gave a frame of at least kKeepBytes and nothing follows it:
    // hands the storage (which holds that frame's body) to the caller, who
    // keeps it alive for views into the body, and starts afresh. Otherwise
    // nothing, and the body stays valid until the next call as usual.
    std::shared_ptr<const void> TakeStorage();

    static constexpr std::size_t kFirstBytes = 16 * 1024;   // first allocation
    static constexpr std::size_t kMinRoom = 4 * 1024;       // grow below this much room
    static constexpr std::size_t kMaxStep = 4u << 20;       // largest single growth
    static constexpr std::size_t kKeepBytes = 256 * 1024;   // kept across frames

private:
    void Compact();                  // the unread bytes moved to the start
    void Resize(std::size_t bytes);  // throws std::bad_alloc

    char* data_ = nullptr;  // bytes [start_, used_) are received and unread
    std::size_t cap_ = 0;
    std::size_t start_ = 0;
    std::size_t used_ = 0;
    std::size_t max_;
    Sizing sizing_;
};

// Throws the rtl::ENetError of a frame over the limit.
[[noreturn]] void RefuseLargeFrame(const FrameBuffer& buffer);

// Reads one whole frame, taking bytes from `receive` (which fills at most the
// room it is given and returns how many it wrote, or throws). Throws
// rtl::ENetError on a frame over the limit. A template: called once per
// call, it costs no indirect call.
template <class Receive>
std::string_view ReadFrame(FrameBuffer& buffer, Receive&& receive) {
    std::string_view body;
    for (;;) {
        switch (buffer.Next(body)) {
            case FrameBuffer::Status::Frame: return body;
            case FrameBuffer::Status::TooLarge: RefuseLargeFrame(buffer);
            case FrameBuffer::Status::NeedMore: break;
        }
        std::size_t room = 0;
        char* into = buffer.Room(room);
        buffer.Commit(receive(into, room));
    }
}

}  // namespace net
