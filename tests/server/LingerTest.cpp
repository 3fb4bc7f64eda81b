// A worker that has answered a connection may wait on it briefly for its next
// request. That wait must stay bounded: a quiet connection lets the worker go,
// a client calling without pause cannot keep it from others, a request that
// comes just as the wait ends is still answered, no worker waits on one
// connection while connections outnumber workers, and stopping does not sit
// out the wait.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Server.h"
#include "ServerModules.h"
#include "ServerFixture.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/Session.h"

namespace servertest {
namespace {

using Clock = std::chrono::steady_clock;

// A server of the case's own, started with `workers` and the given linger.
class Linger : public ::testing::Test {
protected:
    void SetUp() override {
        std::string skip;
        db_ = &SharedDatabase(skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
        EnsureQtApp();
    }
    void TearDown() override { StopServer(); }
    void StopServer() {
        if (!server_) return;
        server_->Stop();
        server_->Wait();
        server_.reset();
    }
    void Start(int workers, int lingerMs, int lingerMaxMs) {
        srv::ServerSettings settings;
        settings.workers = workers;
        settings.lingerMs = lingerMs;
        settings.lingerMaxMs = lingerMaxMs;
        settings.database = db_->settings;
        if (TlsRequested()) {
            settings.tlsCertificateFile = db_->tlsCert;
            settings.tlsKeyFile = db_->tlsKey;
        }
        server_ = std::make_unique<srv::Server>(settings, srv::ServerModules(settings));
        server_->Start();
        token_ = net::Login("127.0.0.1", server_->Port(), "admin", db_->password).token;
    }
    // A raw connection that has identified itself with the case's session.
    int Identified() {
        const int fd = RawConnect(server_->Port());
        EXPECT_GE(fd, 0);
        RawSend(fd, RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                                     net::kCredentialToken, token_}));
        const std::string body = RawReceiveFrame(fd);
        EXPECT_FALSE(body.empty()) << "no answer to Hello";
        if (!body.empty()) {
            EXPECT_FALSE(net::DecodeResponse(body, net::MessageLimits::ForClient()).error);
        }
        return fd;
    }
    // True when a Ping on `fd` is answered with its own argument within `timeoutMs`.
    static bool Pinged(int fd, int id = 1, int timeoutMs = 5000) {
        const std::string arg = "ping " + std::to_string(id);
        if (!RawSend(fd, RequestFrame(net::kPingMethod, {arg}, static_cast<std::uint32_t>(id)))) return false;
        const std::string body = RawReceiveFrame(fd, timeoutMs);
        if (body.empty()) return false;
        const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
        return !r.error && r.id == static_cast<std::uint32_t>(id) && r.result.GetKind() == rtl::Variant::Kind::Array &&
               r.result.AsArray().size() == 1 && r.result.AsArray()[0].AsText() == arg;
    }

    const TestDatabase* db_ = nullptr;
    std::unique_ptr<srv::Server> server_;
    std::string token_;
};

// Closes the descriptors a case opened.
struct Fds {
    std::vector<int> fds;
    ~Fds() {
        for (int fd : fds) close(fd);
    }
    int Add(int fd) {
        fds.push_back(fd);
        return fd;
    }
};

TEST_F(Linger, AQuietConnectionLetsTheOnlyWorkerGo) {
    // However the first client went quiet, a second one is served by the
    // one worker: long before its answer time-out, within about the linger.
    const struct {
        const char* how;
        int calls;         // pings answered before going quiet
        bool halfRequest;  // then the first bytes of one more, never the rest
    } cases[] = {
        {"after one call", 1, false},
        {"after calls without pause", 50, false},
        {"halfway through a request", 1, true},
    };
    Start(1, 100, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Fds fds;
        const int quiet = fds.Add(Identified());
        for (int i = 1; i <= c.calls; ++i) ASSERT_TRUE(Pinged(quiet, i));
        if (c.halfRequest) {
            const std::string frame = RequestFrame(net::kPingMethod, {"metade"});
            ASSERT_TRUE(RawSend(quiet, frame.substr(0, frame.size() / 2)));
        }
        const auto t = Clock::now();
        const int other = fds.Add(Identified());
        EXPECT_TRUE(Pinged(other, 7, 3000)) << "the quiet connection kept the only worker";
        EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(2500));
    }
}

TEST_F(Linger, AClientCallingWithoutPauseCannotKeepTheOnlyWorker) {
    // Its pauses are far shorter than the linger: only the bound on one
    // connection's turn lets the worker go to the others.
    Start(1, 20, 20);
    Fds fds;
    const int busy = fds.Add(Identified());
    std::atomic<bool> stop{false};
    std::atomic<int> busyCalls{0};
    std::thread caller([&] {
        for (int id = 1; !stop && Pinged(busy, id, 10'000); ++id) ++busyCalls;
    });
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (busyCalls < 100 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (busyCalls < 100) {
        stop = true;
        caller.join();
        FAIL() << "the busy client was not served";
    }
    for (int round = 0; round < 3; ++round) {
        const int other = fds.Add(Identified());
        for (int i = 1; i <= 5; ++i) EXPECT_TRUE(Pinged(other, i, 3000)) << "round " << round << ", call " << i;
    }
    const int before = busyCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(busyCalls, before) << "the busy client stopped being served";
    stop = true;
    caller.join();
}

TEST_F(Linger, NoWorkerWaitsOnAConnectionWhileConnectionsOutnumberWorkers) {
    // Two clients taking turns on one worker: a worker kept by the first
    // after each answer would hold the second back for the whole linger.
    for (int workers : {1, 2}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Start(workers, 600, 2000);
        Fds fds;
        std::vector<int> clients;
        for (int i = 0; i <= workers; ++i) clients.push_back(fds.Add(Identified()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // every accept done
        int id = 0;
        for (int turn = 0; turn < 6; ++turn)
            for (int fd : clients) {
                const auto t = Clock::now();
                ASSERT_TRUE(Pinged(fd, ++id, 3000));
                EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(300)) << "call " << id << " waited out a linger";
            }
        StopServer();
    }
}

TEST_F(Linger, ARequestThatComesAsTheLingerEndsIsAnswered) {
    // Pauses on both sides of the linger (8 ms, rounded to the clock tick):
    // a request that lands as the worker gives the connection back to the
    // shared wait must raise its event there, not wait for another one.
    for (int workers : {1, 2}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Start(workers, 8, 1000);
        Fds fds;
        const int fd = fds.Add(Identified());
        int id = 0;
        for (int repeat = 0; repeat < 3; ++repeat)
            for (int pauseUs = 0; pauseUs <= 16'000; pauseUs += 500) {
                ASSERT_TRUE(Pinged(fd, ++id, 3000)) << "after a pause of " << pauseUs << " us";
                std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
            }
        StopServer();
    }
}

TEST_F(Linger, AnAnswerLargerThanTheSocketTakesStillArrivesAfterALinger) {
    // After a linger the connection is watched for requests only; an answer
    // the socket cannot take at once must bring writability back, whether it
    // is queued by a worker waiting on the connection or by one that may not
    // wait (the other worker lingers on a quiet connection meanwhile). A
    // long linger keeps that other worker away for the whole exchange.
    for (bool otherLingering : {false, true}) {
        SCOPED_TRACE(otherLingering ? "answered outside a linger" : "answered within a linger");
        Start(otherLingering ? 2 : 1, 1000, 5000);
        Fds fds;
        const int fd = fds.Add(Identified());
        const int small = 64 * 1024;  // with the server's send buffer, far less than the answer
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(Pinged(fd));
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // its linger has passed
        if (otherLingering) {
            // A worker now waits on that one: it lingers as soon as the
            // other worker is idle when one of these is answered.
            const int other = fds.Add(Identified());
            for (int i = 1; i <= 5; ++i) {
                ASSERT_TRUE(Pinged(other, i));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const std::string big(8u << 20, 'b');
        ASSERT_TRUE(RawSend(fd, RequestFrame(net::kPingMethod, {rtl::Variant(rtl::Bytes(big))}, 2)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // read nothing meanwhile
        const std::string body = RawReceiveFrame(fd, 5000);
        ASSERT_FALSE(body.empty()) << "the rest of the answer never came";
        const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.result.AsArray()[0].AsBinary().Size(), big.size());
        EXPECT_TRUE(Pinged(fd, 3));
        StopServer();
    }
}

TEST_F(Linger, StoppingDoesNotWaitOutTheLinger) {
    // The linger is short; one connection's turn is long. A stop must end
    // the turn, whether the client has gone quiet or keeps calling.
    for (bool keepsCalling : {false, true}) {
        SCOPED_TRACE(keepsCalling ? "client calling without pause" : "quiet client");
        Start(1, 20, 1000);
        Fds fds;
        const int fd = fds.Add(Identified());
        ASSERT_TRUE(Pinged(fd));
        std::atomic<bool> stop{false};
        std::thread caller;
        if (keepsCalling)
            caller = std::thread([&] {
                // Answers during the stop are refusals: it goes on regardless,
                // until the connection closes.
                for (int id = 2; !stop; ++id) {
                    if (!RawSend(fd, RequestFrame(net::kPingMethod, {"x"}, static_cast<std::uint32_t>(id)))) break;
                    if (RawReceiveFrame(fd, 3000).empty()) break;
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(keepsCalling ? 100 : 5));
        const auto t = Clock::now();
        server_->Stop();
        server_->Wait();
        EXPECT_LT(Clock::now() - t, std::chrono::milliseconds(600)) << "the stop sat out the connection's turn";
        server_.reset();
        stop = true;
        if (caller.joinable()) caller.join();
    }
}

}  // namespace
}  // namespace servertest
