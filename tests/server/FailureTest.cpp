// A server that dies, hangs, idles connections out or is told to stop.
#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include <unistd.h>

#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"

namespace servertest {
namespace {

class Failures : public ServerSuite {};

std::string CallError(net::TNetConnection& c) {
    try {
        c.AppServer().Call("GetVdBolAs", {"", ""});
    } catch (const rtl::ENetError& e) {
        return e.what();
    }
    return {};
}

TEST_F(Failures, HungServerGivesAClearTimeoutNotAHang) {
    ServerProcess s(Db(), {"--workers", "1"});
    auto c = Connect(s.Port(), "admin", Db().password, /*callTimeoutMs=*/800);
    s.Pause();
    const std::string error = CallError(*c);
    // A server that ended is another fault than a hang: say which.
    ASSERT_TRUE(s.Running()) << "rec-server ended during the test (" << s.Ending() << "): " << error << "\nits log:\n"
                             << s.Log();
    s.Resume();
    EXPECT_NE(error.find("não respondeu em"), std::string::npos) << error;
    // The component reconnects on the next call once the server answers again.
    EXPECT_TRUE(net::ParseServerResult(c->AppServer().Call("GetVdBolAs", {"", ""})).ok);
}

TEST_F(Failures, ServerKilledDuringACallFailsTheCallAtOnce) {
    ServerProcess s(Db(), {"--workers", "1"});
    // A long call timeout: the failure must come from the dead peer, not the clock.
    auto c = Connect(s.Port(), "admin", Db().password, /*callTimeoutMs=*/120'000);
    s.Pause();  // the request is sent and waits in the server's socket
    auto pending = std::async(std::launch::async, [&] { return CallError(*c); });
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    s.Kill();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the call hangs";
    const std::string error = pending.get();
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("servidor de aplicação"), std::string::npos) << error;
    // With the server gone, the next call fails to reconnect, clearly.
    EXPECT_NE(CallError(*c).find("recusou a conexão"), std::string::npos);
}

TEST_F(Failures, IdleConnectionClosedByTheServerIsReplacedTransparently) {
    ServerProcess s(Db(), {"--idle-timeout-s", "1"});
    auto c = Connect(s.Port(), "admin", Db().password);
    EXPECT_EQ(CallError(*c), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(CallError(*c), "") << "no call is lost to a connection the server let go";
    EXPECT_NE(s.Log().find("ociosa encerrada"), std::string::npos);
}

TEST_F(Failures, TerminateAnswersARequestThatHadArrived) {
    ServerProcess s(Db(), {"--workers", "1"});
    const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", Db().password);
    int fd = RawConnect(s.Port());
    RawSend(fd, net::FrameOf(net::EncodeRequest({1, net::kHelloMethod,
                                                 {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                                  net::kCredentialToken, session.token}})));
    ASSERT_FALSE(net::DecodeResponse(RawReceiveFrame(fd), net::MessageLimits::ForClient()).error);
    // The request reaches the server while it is stopped, the stop signal too.
    s.Pause();
    RawSend(fd, net::FrameOf(net::EncodeRequest({2, "GetVdBolAs", {"", ""}})));
    kill(s.Pid(), SIGTERM);
    s.Resume();
    const std::string body = RawReceiveFrame(fd, 20'000);
    ASSERT_FALSE(body.empty()) << "the request was cut off without an answer";
    const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
    EXPECT_EQ(r.id, 2u);
    if (r.error) {
        EXPECT_EQ(r.error->code, static_cast<std::int64_t>(net::ErrorCode::Unavailable)) << r.error->message;
    }
    EXPECT_TRUE(RawClosedByPeer(fd, 20'000));
    close(fd);
    EXPECT_EQ(s.Terminate(), 0);
}

TEST_F(Failures, TerminateStopsCleanlyAndTheLogHoldsNoSecret) {
    auto s = std::make_unique<ServerProcess>(Db(), std::vector<std::string>{"--log-calls", "1"});
    net::Session session = net::Login("127.0.0.1", s->Port(), "admin", Db().password);
    {
        auto c = Connect(s->Port(), "admin", Db().password);
        EXPECT_EQ(CallError(*c), "");
        EXPECT_THROW(net::Login("127.0.0.1", s->Port(), "admin", "senha-errada-123"), net::EAuthError);
    }
    EXPECT_EQ(s->Terminate(), 0);
    const std::string log = s->Log();
    EXPECT_NE(log.find("servidor encerrado"), std::string::npos) << log;
    EXPECT_NE(log.find("login de admin"), std::string::npos);
    EXPECT_EQ(log.find(Db().password), std::string::npos);
    EXPECT_EQ(log.find("senha-errada-123"), std::string::npos);
    EXPECT_EQ(log.find(session.token), std::string::npos);
    EXPECT_EQ(log.find(session.token.substr(0, 16)), std::string::npos);
}

}  // namespace
}  // namespace servertest
