// Receive buffers follow the bytes that arrive, not the length a header
// claims, and give a large message's storage back once it is read.
#include <gtest/gtest.h>

#include <cstring>

#include "net/Frame.h"

namespace {

// Copies `bytes` in the way a socket read would: into the room offered.
void Arrive(net::FrameBuffer& buffer, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t room = 0;
        char* into = buffer.Room(room);
        const std::size_t n = std::min(room, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, n);
        buffer.Commit(n);
        at += n;
    }
}

TEST(FrameBuffer, AClaimCostsWhatArrivedAndAWholeFrameItsSizeAtMostTwice) {
    net::FrameBuffer buffer(16u << 20);
    Arrive(buffer, std::string("\x00\xff\xff\xff", 4) + "x");  // claims 16 MiB - 1, sends one byte
    std::string_view body;
    EXPECT_EQ(buffer.Next(body), net::FrameBuffer::Status::NeedMore);
    EXPECT_LE(buffer.Capacity(), net::FrameBuffer::kFirstBytes);

    // The rest arrives bit by bit: storage grows with it, never past twice.
    const std::size_t total = (16u << 20) - 1;
    std::string rest(total - 1, 'y');
    for (std::size_t at = 0; at < rest.size(); at += 1u << 20) {
        Arrive(buffer, rest.substr(at, 1u << 20));
        EXPECT_LE(buffer.Capacity(), 2 * buffer.Buffered() + net::FrameBuffer::kFirstBytes);
    }
    ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
    EXPECT_EQ(body.size(), total);
    EXPECT_EQ(body.front(), 'x');
    EXPECT_LE(buffer.Capacity(), total + net::kFrameHeaderBytes + net::FrameBuffer::kMinRoom);

    // Read: the storage goes back to small, and the buffer still works.
    buffer.Shrink();
    EXPECT_EQ(buffer.Capacity(), 0u);
    Arrive(buffer, net::FrameOf("abc"));
    ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
    EXPECT_EQ(body, "abc");
}

TEST(FrameBuffer, ShrinkKeepsBytesNotYetRead) {
    net::FrameBuffer buffer(4u << 20);
    Arrive(buffer, net::FrameOf(std::string(1u << 20, 'a')) + net::FrameOf("next").substr(0, 6));
    std::string_view body;
    ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
    buffer.Shrink();  // half of the next frame is still buffered: nothing is dropped
    Arrive(buffer, net::FrameOf("next").substr(6));
    ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
    EXPECT_EQ(body, "next");
}

// A client reading its own replies takes storage for a whole frame once the
// header is in, within the limit only; frames that follow one another still
// come apart right.
TEST(FrameBuffer, RepliesAreReceivedIntoOneBlockOfTheirSize) {
    using Sizing = net::FrameBuffer::Sizing;
    const std::size_t limit = 4u << 20;
    const std::string big(3u << 20, 'b');
    struct Case {
        const char* name;
        std::string before;  // a whole frame that arrives with the big one's start
    };
    for (const Case& k : {Case{"alone", ""}, Case{"after a small frame", net::FrameOf("pequeno")}}) {
        SCOPED_TRACE(k.name);
        net::FrameBuffer buffer(limit, Sizing::WholeFrame);
        const std::string stream = k.before + net::FrameOf(big);
        const std::size_t firstPart = k.before.size() + 1000;
        Arrive(buffer, stream.substr(0, firstPart));
        std::string_view body;
        if (!k.before.empty()) {
            ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
            EXPECT_EQ(body, "pequeno");
        }
        EXPECT_EQ(buffer.Next(body), net::FrameBuffer::Status::NeedMore);
        std::size_t room = 0;
        buffer.Room(room);
        const std::size_t whole = net::kFrameHeaderBytes + big.size();
        EXPECT_EQ(buffer.Capacity(), whole);
        // The rest arrives in pieces: the block neither grows nor moves on.
        for (std::size_t at = firstPart; at < stream.size(); at += 100'000) {
            Arrive(buffer, stream.substr(at, 100'000));
            EXPECT_EQ(buffer.Capacity(), whole);
        }
        ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
        EXPECT_EQ(body, big);
        EXPECT_TRUE(buffer.TakeStorage());
    }

    // A length over the limit is refused, and its claim is never allocated.
    net::FrameBuffer refusing(limit, Sizing::WholeFrame);
    const std::uint32_t over = limit + 1;
    Arrive(refusing, std::string{char(over >> 24), char(over >> 16), char(over >> 8), char(over)} + "x");
    std::size_t room = 0;
    refusing.Room(room);
    EXPECT_LE(refusing.Capacity(), net::FrameBuffer::kFirstBytes);
    std::string_view body;
    EXPECT_EQ(refusing.Next(body), net::FrameBuffer::Status::TooLarge);
}

// Large blocks are mapped and grown by moving their pages: every byte keeps
// its place across each growth, a frame that follows a taken one starts in
// fresh storage, and the taken body stays readable after the buffer moved on.
TEST(FrameBuffer, LargeFramesKeepEveryByteAcrossGrowthAndAfterTheirStorageIsTaken) {
    auto frameOf = [](std::size_t n, int salt) {
        std::string f(4 + n, '\0');
        for (std::size_t i = 0; i < 4; ++i) f[i] = static_cast<char>(n >> (24 - 8 * i));
        for (std::size_t i = 0; i < n; ++i) f[4 + i] = static_cast<char>((i * 131 + std::size_t(salt)) % 251);
        return f;
    };
    net::FrameBuffer buffer(32u << 20);
    for (const std::size_t n : {std::size_t{900} << 10, std::size_t{3} << 20, std::size_t{9} << 20}) {
        SCOPED_TRACE(n);
        const std::string first = frameOf(n, 1), second = frameOf(n / 2, 2);
        for (std::size_t at = 0; at < first.size(); at += 100'003) Arrive(buffer, first.substr(at, 100'003));
        std::string_view body;
        ASSERT_EQ(buffer.Next(body), net::FrameBuffer::Status::Frame);
        ASSERT_EQ(body, std::string_view(first).substr(4));
        const std::shared_ptr<const void> taken = buffer.TakeStorage();
        ASSERT_TRUE(taken);
        Arrive(buffer, second);
        std::string_view next;
        ASSERT_EQ(buffer.Next(next), net::FrameBuffer::Status::Frame);
        EXPECT_EQ(next, std::string_view(second).substr(4));
        EXPECT_EQ(body, std::string_view(first).substr(4)) << "the taken body moved or was freed";
        buffer.Shrink();
    }
}

}  // namespace
