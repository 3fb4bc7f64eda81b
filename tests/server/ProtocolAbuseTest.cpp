// Malformed, oversized and unexpected messages: each gets a clear error on
// its own connection while another client keeps working.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"

namespace servertest {
namespace {

using rtl::Variant;

// Puts a valid frame around any body, so a case can test a bad message apart from a bad frame.
std::string Frame(const std::string& body) { return net::FrameOf(body); }

class ProtocolAbuse : public ServerSuite {
protected:
    // Logs in for a token and then shakes hands by hand on the raw socket, since the tests go on
    // to send bytes of their own there. The answer is read here; left unread, it would be taken
    // for the reply to the next message.
    std::string Hello(int fd) {
        net::Session s = net::Login("127.0.0.1", Port(), "admin", Db().password);
        RawSend(fd, RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                                     net::kCredentialToken, s.token}));
        const std::string body = RawReceiveFrame(fd);
        EXPECT_FALSE(net::DecodeResponse(body, net::MessageLimits::ForClient()).error);
        return s.token;
    }
};

TEST_F(ProtocolAbuse, EachBadInputIsAnsweredClearlyWhileOthersKeepWorking) {
    // Connected before the first bad input and kept through all the cases, so damage done by any
    // of them would show on it.
    auto bystander = ConnectAs("maria");
    struct Case {
        const char* name;
        bool helloFirst;
        std::string bytes;
        net::ErrorCode code;
        // Whether the server hangs up after its answer. In the table, errors before the handshake
        // end the connection and errors after it do not.
        bool closes;
    };
    // The length is passed because the bytes include a zero, where a string built from the literal
    // alone would end.
    std::string hugeArray = Frame(std::string("\x94\x00\x01\xa1X\xdd\x7f\xff\xff\xff", 10));
    const Case cases[] = {
        {"garbage bytes", false, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", net::ErrorCode::Protocol, true},
        {"declared 1 GiB", false, std::string("\x40\x00\x00\x00", 4), net::ErrorCode::Protocol, true},
        {"truncated message", false, Frame(net::EncodeRequest({1, "Hello", {1, "abc"}}).substr(0, 8)),
         net::ErrorCode::Protocol, true},
        {"huge array header", false, hugeArray, net::ErrorCode::Protocol, true},
        {"not a request", false, Frame(net::EncodeValue(Variant("olá"))), net::ErrorCode::Protocol, true},
        {"no handshake", false,
         RequestFrame("GetRenegociacao", {rtl::TDateTime(0.0), rtl::TDateTime(0.0), "", "01"}),
         net::ErrorCode::Unauthenticated, true},
        {"wrong module name", false,
         RequestFrame("Hello", {net::kProtocolVersion, "REC22000.rdmOutro", "admin", "token", std::string(64, 'a')}),
         net::ErrorCode::UnknownModule, true},
        {"wrong protocol version", false, RequestFrame("Hello", {std::int64_t{99}, "REC22000.rdmRenegociacao", "admin", "token", "x"}),
         net::ErrorCode::Protocol, true},
        {"unknown method", true, RequestFrame("DropTables", {}), net::ErrorCode::UnknownMethod, false},
        {"wrong arity", true, RequestFrame("GetVdBolAs", {"0001"}), net::ErrorCode::BadArguments, false},
        {"wrong types", true, RequestFrame("GetVdBolAs", {std::int64_t{1}, 2.5}), net::ErrorCode::BadArguments, false},
        {"second handshake", true,
         RequestFrame("Hello", {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin", "token", "x"}),
         net::ErrorCode::Protocol, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case has a socket of its own, so one that gets closed does not affect the next.
        int fd = RawConnect(Port());
        ASSERT_GE(fd, 0);
        if (k.helloFirst) Hello(fd);
        RawSend(fd, k.bytes);
        // The answer is read before looking for the close: even an input that costs the connection
        // must first be told why.
        const std::string body = RawReceiveFrame(fd);
        ASSERT_FALSE(body.empty()) << "no answer";
        net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, static_cast<std::int64_t>(k.code)) << r.error->message;
        EXPECT_FALSE(r.error->message.empty());
        if (k.closes) {
            EXPECT_TRUE(RawClosedByPeer(fd));
        } else {
            // The connection goes on: a good call on it still works.
            RawSend(fd, RequestFrame("GetVdBolAs", {"", ""}, 77));
            net::Response again = net::DecodeResponse(RawReceiveFrame(fd), net::MessageLimits::ForClient());
            // The id sent with the call comes back, which shows that this is its reply and not a
            // late answer to the bad message.
            EXPECT_EQ(again.id, 77u);
            EXPECT_FALSE(again.error);
        }
        close(fd);
        // Every other client keeps being served.
        Ok(*bystander, "GetVdBolAs", {"", ""});
    }
}

TEST_F(ProtocolAbuse, StalledMessageIsCutOffAfterTheReadTimeout) {
    // Short time-outs are looked at every tick; longer ones by a walk over
    // the connections spaced between ticks, which must still come.
    for (const int timeoutMs : {300, 3000}) {
        SCOPED_TRACE("read timeout " + std::to_string(timeoutMs) + " ms");
        // With a single worker, a stalled connection that held it would leave nobody to serve the
        // client that connects below.
        ServerProcess strict(Db(), {"--read-timeout-ms", std::to_string(timeoutMs), "--workers", "1"});
        ASSERT_GT(strict.Port(), 0);
        int fd = RawConnect(strict.Port());
        const auto sent = std::chrono::steady_clock::now();
        // Both bytes are zero, so the length has to be given or the string would be empty.
        RawSend(fd, std::string("\x00\x00", 2));  // half a frame header, then nothing
        // Waits up to ten seconds beyond the limit, 10300 ms for the 300 ms case, so a slow
        // machine does not fail the test; the check below guards the other side.
        EXPECT_TRUE(RawClosedByPeer(fd, timeoutMs + 10'000));
        // Not before its time (the server counts whole milliseconds).
        EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(timeoutMs - 1));
        close(fd);
        // The single worker was never held: a new client is served.
        auto c = Connect(strict.Port(), "admin", Db().password);
        // Runs on the same server after the cut-off, so it shows that the worker is free again.
        Ok(*c, "GetVdBolAs", {"", ""});
    }
}

}  // namespace
}  // namespace servertest
