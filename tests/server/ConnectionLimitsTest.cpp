// Clients that hold connections without identifying themselves, claim huge
// messages, exhaust descriptors or never read their answers: each gets a
// bounded answer while a logged-in client keeps being served.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/Tls.h"
#include "support/HalfOpenTls.h"
#include "support/LoopbackSocket.h"
#include "support/ProcessStatus.h"
#include "support/Sanitized.h"
#include "support/ScopedEnv.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"

namespace servertest {
namespace {

using Clock = std::chrono::steady_clock;

// User plus system time of a process, in seconds.
double CpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Enough descriptors in this process for the connections a case opens.
void RaiseOwnFileLimit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

// Connected sockets that are closed when the case ends.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    int Add(int fd) {
        fds.push_back(fd);
        return fd;
    }
};

using support::HalfOpenTls;
using support::ScopedEnv;

class ConnectionLimits : public ServerSuite {
protected:
    // A raw connection identified with a fresh session of `op`.
    int Identified(int port, const std::string& token, const std::string& op = "admin") {
        int fd = RawConnect(port);
        EXPECT_GE(fd, 0);
        RawSend(fd, RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", op,
                                                     net::kCredentialToken, token}));
        const std::string body = RawReceiveFrame(fd);
        EXPECT_FALSE(body.empty());
        if (!body.empty()) {
            EXPECT_FALSE(net::DecodeResponse(body, net::MessageLimits::ForClient()).error);
        }
        return fd;
    }
    static void ExpectServed(net::TNetConnection& c) { Ok(c, "GetVdBolAs", {"", ""}); }
    // A server that speaks TLS only, whatever the suite's wire, and this
    // process trusting it.
    static std::vector<std::string> TlsOnly(std::vector<std::string> args) {
        args.insert(args.end(), {"--tls-cert", Db().tlsCert, "--tls-key", Db().tlsKey});
        return args;
    }
};

TEST_F(ConnectionLimits, HundredClaimsOfSixteenMebibytesCostNoMoreThanTheBytesSent) {
    ServerProcess s(Db(), {"--max-connections-per-address", "300"});
    auto bystander = Connect(s.Port(), "maria", Db().password);
    const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", Db().password);
    Sockets open;
    for (int i = 0; i < 100; ++i) open.Add(Identified(s.Port(), session.token));
    const long before = support::StatusKiB(s.Pid(), "VmHWM");
    // Each claims a frame of 16 MiB - 1 and sends one byte of it.
    const std::string claim("\x00\xff\xff\xff\x93", 5);
    for (int fd : open.fds) RawSend(fd, claim);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectServed(*bystander);
    const long peak = support::StatusKiB(s.Pid(), "VmHWM");
    ASSERT_GT(before, 0);
    // Bytes that arrived, not bytes declared: 100 x 16 MiB would be 1.6 GiB.
    EXPECT_LT(peak - before, 32 * 1024) << "KiB above the start: " << peak - before << " (" << before << " -> "
                                        << peak << ")";

    // Before the handshake a request is small: the same claim is refused at once.
    int fresh = open.Add(RawConnect(s.Port()));
    RawSend(fresh, claim);
    const std::string body = RawReceiveFrame(fresh);
    ASSERT_FALSE(body.empty());
    const net::Response r = net::DecodeResponse(body, net::MessageLimits::ForClient());
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, static_cast<std::int64_t>(net::ErrorCode::Protocol));
    EXPECT_NE(r.error->message.find("antes da identificação"), std::string::npos) << r.error->message;
    EXPECT_TRUE(RawClosedByPeer(fresh));

    // A real large message on an identified connection still goes through,
    // and the buffers it needed are given back.
    int big = open.Add(Identified(s.Port(), session.token));
    const rtl::Bytes payload(std::string(12u << 20, 'p'));
    RawSend(big, RequestFrame(net::kPingMethod, {rtl::Variant(payload)}, 9));
    const std::string echo = RawReceiveFrame(big, 20'000);
    ASSERT_FALSE(echo.empty());
    const net::Response pong = net::DecodeResponse(echo, net::MessageLimits::ForClient());
    ASSERT_FALSE(pong.error);
    EXPECT_EQ(pong.result[0].AsBinary().View().size(), payload.View().size());
    ExpectServed(*bystander);
}

TEST_F(ConnectionLimits, SilentConnectionsGiveWayToLoggedInClients) {
    RaiseOwnFileLimit();
    ServerProcess s(Db(), {"--max-connections", "1024", "--max-connections-per-address", "5000"});
    auto bystander = Connect(s.Port(), "maria", Db().password);
    Sockets silent;
    for (int i = 0; i < 1100; ++i) {
        const int fd = RawConnectPlain(s.Port());
        ASSERT_GE(fd, 0) << "connection " << i;
        silent.Add(fd);
    }
    // Past the limit the oldest silent ones were closed to make room.
    EXPECT_TRUE(RawClosedByPeer(silent.fds.front(), 5000));
    ExpectServed(*bystander);
    // A new operator still logs in and is served.
    auto fresh = Connect(s.Port(), "admin", Db().password);
    ExpectServed(*fresh);
    ExpectServed(*bystander);
    EXPECT_NE(s.Log().find("conexão não identificada"), std::string::npos);
}

TEST_F(ConnectionLimits, ConnectionsThatNeverIdentifyAreClosedAtTheHandshakeDeadline) {
    ServerProcess s(Db(), {"--handshake-timeout-ms", "700"});
    auto bystander = Connect(s.Port(), "maria", Db().password);
    Sockets open;
    const auto started = Clock::now();
    for (int i = 0; i < 20; ++i) open.Add(RawConnectPlain(s.Port()));
    RawSend(open.fds[0], std::string("\x00\x00\x00\x10\x94", 5));  // a message begun and never finished
    for (int fd : open.fds) EXPECT_TRUE(RawClosedByPeer(fd, 5000));
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(600));
    ExpectServed(*bystander);  // identified connections have no such deadline
    EXPECT_NE(s.Log().find("sem Login nem Hello"), std::string::npos);
}

TEST_F(ConnectionLimits, OneAddressCannotTakeEveryConnection) {
    ServerProcess s(Db(), {"--max-connections-per-address", "8"});
    Sockets open;
    for (int i = 0; i < 9; ++i) open.Add(RawConnectPlain(s.Port()));
    // Workers accept side by side, so which of the nine is turned away is
    // not fixed: exactly one is, and the other eight stay open.
    std::set<int> turnedAway;
    for (const auto deadline = Clock::now() + std::chrono::seconds(5); turnedAway.empty() && Clock::now() < deadline;)
        for (int fd : open.fds)
            if (RawClosedByPeer(fd, 20)) turnedAway.insert(fd);
    for (int fd : open.fds)
        if (turnedAway.count(fd) == 0 && RawClosedByPeer(fd, 200)) turnedAway.insert(fd);
    EXPECT_EQ(turnedAway.size(), 1u) << "of nine connections from one address, not exactly one was turned away";
    // Another address is served as usual.
    const int other = open.Add(RawSecure(support::ConnectFromLoopback("127.0.0.2", s.Port())));
    ASSERT_GE(other, 0);
    RawSend(other, RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                                    net::kCredentialPassword, Db().password}));
    const std::string body = RawReceiveFrame(other, 10'000);
    ASSERT_FALSE(body.empty());
    EXPECT_FALSE(net::DecodeResponse(body, net::MessageLimits::ForClient()).error);
    EXPECT_NE(s.Log().find("por endereço"), std::string::npos);
}

TEST_F(ConnectionLimits, RunningOutOfDescriptorsNeitherSpinsNorShutsOutClients) {
    RaiseOwnFileLimit();
    // The server raises its soft limit to the hard one at start.
    rlimit mine{};
    getrlimit(RLIMIT_NOFILE, &mine);
    rlimit low = mine;
    low.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &low);
    ServerProcess s(Db(), {"--max-connections-per-address", "5000"});
    setrlimit(RLIMIT_NOFILE, &mine);
    rlimit theirs{};
    ASSERT_EQ(prlimit(s.Pid(), RLIMIT_NOFILE, nullptr, &theirs), 0);
    EXPECT_EQ(theirs.rlim_cur, mine.rlim_max);

    // Now 256 descriptors in all, as with `ulimit -n 256`, below its connection limit.
    auto bystander = Connect(s.Port(), "maria", Db().password);
    rlimit tight{256, 256};
    ASSERT_EQ(prlimit(s.Pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    const double cpuBefore = CpuSeconds(s.Pid());
    const std::size_t logBefore = s.Log().size();
    Sockets open;
    for (int i = 0; i < 300; ++i) open.Add(RawConnectPlain(s.Port()));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ExpectServed(*bystander);
    auto fresh = Connect(s.Port(), "admin", Db().password);
    ExpectServed(*fresh);
    const double cpu = CpuSeconds(s.Pid()) - cpuBefore;
    const std::size_t logged = s.Log().size() - logBefore;
    EXPECT_LT(cpu, 1.5) << "CPU seconds over about 3 s";
    EXPECT_LT(logged, 20'000u) << s.Log().substr(logBefore, 4000);
    EXPECT_NE(s.Log().find("Too many open files"), std::string::npos);
}

TEST_F(ConnectionLimits, HalfOpenTlsHandshakesCostABoundedMemoryAndALoginIsServed) {
    if (support::kSanitized) GTEST_SKIP() << "a sanitizer's own memory would be measured";
    RaiseOwnFileLimit();
    ServerProcess s(Db(), TlsOnly({}));
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    ScopedEnv fp("REC_NET_TLS_FINGERPRINT", nullptr);
    auto bystander = Connect(s.Port(), "maria", Db().password);
    ExpectServed(*bystander);
    // Resident memory, sampled: the high-water mark would be a login's, whose
    // password check alone takes 64 MiB for a moment.
    const long startKiB = support::StatusKiB(s.Pid(), "VmRSS");
    long peakKiB = startKiB;
    // 1,024 from 32 addresses (the limit per address is 64).
    std::vector<std::unique_ptr<HalfOpenTls>> halfOpen;
    for (int i = 0; i < 1024; ++i) {
        halfOpen.push_back(std::make_unique<HalfOpenTls>("127.0.7." + std::to_string(1 + i / 32), s.Port()));
        ASSERT_GE(halfOpen.back()->Fd(), 0) << i;
        if (i % 32 == 31) peakKiB = std::max(peakKiB, support::StatusKiB(s.Pid(), "VmRSS"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every ClientHello answered
    peakKiB = std::max(peakKiB, support::StatusKiB(s.Pid(), "VmRSS"));
    auto fresh = Connect(s.Port(), "admin", Db().password);
    ExpectServed(*fresh);
    ExpectServed(*bystander);
    ASSERT_GT(startKiB, 0);
    EXPECT_LT(peakKiB - startKiB, 64 * 1024) << "KiB above the server's start";
    RecordProperty("half_open_tls_kib_above_start", std::to_string(peakKiB - startKiB));
    EXPECT_NE(s.Log().find("negociações TLS inacabadas"), std::string::npos);
}

TEST_F(ConnectionLimits, TheOldestUnfinishedTlsHandshakeGivesWay) {
    ServerProcess s(Db(), TlsOnly({"--max-tls-handshakes", "8"}));
    ScopedEnv ca("REC_NET_TLS_CA_FILE", Db().tlsCert.c_str());
    ScopedEnv fp("REC_NET_TLS_FINGERPRINT", nullptr);
    // One after another, each answered before the next: the server begins
    // them in this order, whichever worker takes each.
    std::vector<std::unique_ptr<HalfOpenTls>> halfOpen;
    for (int i = 0; i < 12; ++i) {
        halfOpen.push_back(std::make_unique<HalfOpenTls>("", s.Port()));
        ASSERT_GE(halfOpen.back()->Fd(), 0) << i;
        ASSERT_TRUE(halfOpen.back()->Replied(3000)) << i;
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(RawClosedByPeer(halfOpen[i]->Fd(), 3000)) << i;
    for (int i = 4; i < 12; ++i) EXPECT_FALSE(RawClosedByPeer(halfOpen[i]->Fd(), 200)) << i;
    // A handshake that finishes is served, however many hang.
    auto fresh = Connect(s.Port(), "admin", Db().password);
    ExpectServed(*fresh);
    EXPECT_NE(s.Log().find("limite de 8 negociações TLS inacabadas atingido"), std::string::npos) << s.Log();
}

// Before login a connection's TLS state counts in its budget: with a budget
// smaller than a handshake's state the handshake is closed, not kept.
TEST_F(ConnectionLimits, TlsStateCountsInWhatAConnectionMayHoldBeforeLogin) {
    ServerProcess s(Db(), TlsOnly({"--max-handshake-bytes", "16384"}));
    HalfOpenTls halfOpen("", s.Port());
    ASSERT_GE(halfOpen.Fd(), 0);
    EXPECT_TRUE(RawClosedByPeer(halfOpen.Fd(), 3000));
    EXPECT_NE(s.Log().find("o TLS ocupa"), std::string::npos) << s.Log();
}

// A certificate read again on SIGHUP makes its sessions as the first one
// did: their TLS state counts in the budget before login, and the limit of
// unfinished handshakes holds for them.
TEST_F(ConnectionLimits, HandshakesOnAReloadedCertificateAreCountedAndLimitedAlike) {
    const std::string settings = Db().dir + "/recarga.ini", cert = Db().dir + "/recarregado-cert.pem",
                      key = Db().dir + "/recarregado-key.pem";
    support::WriteSelfSignedCertificate(cert, key, "recarregado");
    const auto use = [&](const std::string& certFile, const std::string& keyFile) {
        support::WriteFile(settings, "[server]\ntls-cert=" + certFile + "\ntls-key=" + keyFile + "\n");
    };
    struct Case {
        const char* name;
        std::vector<std::string> limit;
        int halfOpen, closed;  // the oldest `closed` of them are closed
        const char* logged;
    };
    const Case cases[] = {
        {"the budget before login", {"--max-handshake-bytes", "16384"}, 1, 1, "o TLS ocupa"},
        {"the handshake limit", {"--max-tls-handshakes", "8"}, 12, 4, "limite de 8 negociações TLS inacabadas atingido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(Db().tlsCert, Db().tlsKey);
        std::vector<std::string> args = {"--settings", settings, "--allow-plain", "0"};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        ServerProcess s(Db(), args);
        use(cert, key);
        ASSERT_EQ(::kill(s.Pid(), SIGHUP), 0);
        const std::string reloaded = "certificado TLS relido de " + cert;
        for (int i = 0; i < 100 && s.Log().find(reloaded) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(s.Log().find(reloaded), std::string::npos) << s.Log();

        std::vector<std::unique_ptr<HalfOpenTls>> halfOpen;
        for (int i = 0; i < c.halfOpen; ++i) {
            halfOpen.push_back(std::make_unique<HalfOpenTls>("", s.Port()));
            ASSERT_GE(halfOpen.back()->Fd(), 0) << i;
            // Answered before the next: the server begins them in this order.
            if (c.closed < c.halfOpen) {
                ASSERT_TRUE(halfOpen.back()->Replied(3000)) << i;
            }
        }
        for (int i = 0; i < c.closed; ++i) EXPECT_TRUE(RawClosedByPeer(halfOpen[i]->Fd(), 3000)) << i;
        for (int i = c.closed; i < c.halfOpen; ++i) EXPECT_FALSE(RawClosedByPeer(halfOpen[i]->Fd(), 200)) << i;
        EXPECT_NE(s.Log().find(c.logged), std::string::npos) << s.Log();
        if (c.closed < c.halfOpen) {
            // They were the reloaded certificate's: a login pinned to it is served.
            ScopedEnv noCa("REC_NET_TLS_CA_FILE", nullptr);
            ScopedEnv pin("REC_NET_TLS_FINGERPRINT", net::CertificateFingerprint(cert).c_str());
            auto fresh = Connect(s.Port(), "admin", Db().password);
            ExpectServed(*fresh);
        }
    }
}

TEST_F(ConnectionLimits, ClientsThatNeverReadHoldNoWorker) {
    ServerProcess s(Db(), {"--workers", "4", "--write-timeout-ms", "3000"});
    auto bystander = Connect(s.Port(), "maria", Db().password);
    const net::Session session = net::Login("127.0.0.1", s.Port(), "admin", Db().password);
    Sockets readers;
    for (int i = 0; i < 4; ++i) readers.Add(Identified(s.Port(), session.token));
    const std::string ping = RequestFrame(net::kPingMethod, {rtl::Variant(rtl::Bytes(std::string(8u << 20, 'z')))});
    // Each sends 8 MiB pings until the server stops taking them, reading nothing.
    std::vector<std::thread> senders;
    for (int fd : readers.fds)
        senders.emplace_back([fd, &ping] {
            timeval tv{0, 300'000};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            const auto until = Clock::now() + std::chrono::seconds(4);
            for (int n = 0; n < 8 && Clock::now() < until; ++n)
                if (!RawSend(fd, ping)) return;  // the server stopped taking them
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Every worker is free for others meanwhile.
    const auto t = Clock::now();
    auto fresh = Connect(s.Port(), "admin", Db().password, 5000);
    ExpectServed(*fresh);
    ExpectServed(*bystander);
    EXPECT_LT(Clock::now() - t, std::chrono::seconds(4));
    for (auto& th : senders) th.join();
    // After the write timeout the clients that did not read are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_NE(s.Log().find("não recebeu as respostas"), std::string::npos);
    for (int fd : readers.fds) EXPECT_TRUE(RawClosedByPeer(fd, 10'000));
    ExpectServed(*bystander);
}

}  // namespace
}  // namespace servertest
