// A reply holding a large packet goes out from where the packet was written:
// a client that reads it slowly, or asks for more before reading, still gets
// every byte, in order.
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "support/SeededDatabase.h"

namespace servertest {
namespace {

using rtl::Variant;
using namespace std::chrono_literals;

const rtl::VariantArray kWholeList{rtl::TDateTime(0.0), rtl::TDateTime(0.0), "", "01"};

// Reads `count` response frames, whole, from what arrives on `fd`.
std::vector<net::Response> Answers(int fd, std::size_t count) {
    net::FrameBuffer frames(net::MessageLimits::ForClient().maxMessageBytes);
    std::vector<net::Response> out;
    std::string_view body;
    while (out.size() < count) {
        if (frames.Next(body) == net::FrameBuffer::Status::Frame) {
            out.push_back(net::DecodeResponse(body, net::MessageLimits::ForClient()));
            continue;
        }
        std::size_t room = 0;
        char* into = frames.Room(room);
        const long n = RawReceiveSome(fd, into, std::min<std::size_t>(room, 64 * 1024), 10'000);
        if (n <= 0) break;
        frames.Commit(static_cast<std::size_t>(n));
    }
    return out;
}

class LargeReply : public ServerSuite {};

TEST_F(LargeReply, ASlowOrPipeliningReaderGetsTheWholePacketInOrder) {
    // A database whose company list runs to a packet of some 400 KB.
    support::SeededDatabase db({"--accounts", "100000", "--seed", "7"});
    support::ServerProcess s(db.Path(), WithSuiteTls(Db(), {"--workers", "1"}));
    ASSERT_GT(s.Port(), 0);
    auto c = Connect(s.Port(), "admin", db.Password());
    const rtl::Bytes expected = net::ParseServerResult(c->AppServer().Call("GetRenegociacao", kWholeList)).payload.AsBinary();
    ASSERT_GT(expected.Size(), 256u * 1024) << "the seed is too small for a large reply";

    struct Case {
        const char* name;
        bool pipelined;  // a second request sent with the first, before reading
    };
    for (const Case k : {Case{"slow reader", false}, Case{"pipelined request", true}}) {
        SCOPED_TRACE(k.name);
        const int fd = RawConnect(s.Port());
        ASSERT_GE(fd, 0);
        const int small = 64 * 1024;  // under the reply: the server's sends stop short and resume
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", db.Password());
        RawSend(fd, RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                                     net::kCredentialToken, session.token}));
        const auto hello = Answers(fd, 1);
        ASSERT_EQ(hello.size(), 1u);
        ASSERT_FALSE(hello[0].error);

        std::string requests = RequestFrame("GetRenegociacao", kWholeList, 11);
        if (k.pipelined) requests += RequestFrame("GetVdBolAs", {"", ""}, 12);
        ASSERT_TRUE(RawSend(fd, requests));
        std::this_thread::sleep_for(200ms);  // the server meets a full socket
        const auto got = Answers(fd, k.pipelined ? 2 : 1);
        ASSERT_EQ(got.size(), k.pipelined ? 2u : 1u);
        EXPECT_EQ(got[0].id, 11u);
        ASSERT_FALSE(got[0].error) << got[0].error->message;
        const net::ServerResult list = net::ParseServerResult(got[0].result);
        ASSERT_TRUE(list.ok) << list.message;
        EXPECT_EQ(list.payload.AsBinary(), expected);
        if (k.pipelined) {
            EXPECT_EQ(got[1].id, 12u);
            EXPECT_FALSE(got[1].error);
        }
        // The connection goes on: a small call after the large one.
        ASSERT_TRUE(RawSend(fd, RequestFrame("GetVdBolAs", {"", ""}, 13)));
        const auto after = Answers(fd, 1);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].id, 13u);
        EXPECT_FALSE(after[0].error);
        close(fd);
    }
}

}  // namespace
}  // namespace servertest
