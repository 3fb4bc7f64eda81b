// Input meant to take the server down: each row says what is sent and what
// the server answers, while another client keeps being served.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>

#include "Bystander.h"
#include "ServerSuite.h"
#include "net/Frame.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"
#include "support/ProcessStatus.h"
#include "support/Sanitized.h"
#include "support/SeededDatabase.h"

namespace servertest {
namespace {

using rtl::Variant;
using namespace std::chrono_literals;
using namespace std::string_literals;

class Hardening : public ServerSuite {
protected:
    static net::Response Answer(int fd, int timeoutMs = 10'000) {
        const std::string body = RawReceiveFrame(fd, timeoutMs);
        if (body.empty()) return {};
        return net::DecodeResponse(body, net::MessageLimits::ForClient());
    }
    void HelloOn(int fd) {
        net::Session s = net::Login("127.0.0.1", Port(), "admin", Db().password);
        RawSend(fd, RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", "admin",
                                                     net::kCredentialToken, s.token}));
        ASSERT_FALSE(Answer(fd).error);
    }
};

TEST_F(Hardening, FramesOfNilsBeforeLoginCostABoundedMemory) {
    if (support::kSanitized) GTEST_SKIP() << "a sanitizer's own memory would be measured";
    // Eight clients at once, each a 16 MiB Login whose arguments are nils.
    // The pre-handshake frame limit is raised to the whole message limit, so
    // that what holds is the decoding bound itself.
    ServerProcess s(Db(), {"--workers", "8", "--max-handshake-bytes", "16777216"});
    ASSERT_GT(s.Port(), 0);
    Bystander bystander(Connect(s.Port(), "maria", Db().password));
    const long startKiB = support::StatusKiB(s.Pid(), "VmRSS");
    // [0, 1, "Login", [[nil x 65535] x 255]]: every array under the element
    // limit, so that only the memory bound refuses it.
    std::string body = "\x94\x00\x01\xa5Login\xdc\x00\xff"s;
    for (int i = 0; i < 255; ++i) body += "\xdc\xff\xff"s + std::string(65'535, '\xc0');
    const std::string frame = net::FrameOf(body);
    std::vector<std::future<std::int64_t>> clients;
    for (int i = 0; i < 8; ++i)
        clients.push_back(std::async(std::launch::async, [&] {
            const int fd = RawConnect(s.Port());
            RawSend(fd, frame);
            const net::Response r = Answer(fd, 30'000);
            close(fd);
            return r.error ? r.error->code : std::int64_t{-1};
        }));
    for (auto& c : clients) EXPECT_EQ(c.get(), static_cast<std::int64_t>(net::ErrorCode::Protocol));
    const long peakKiB = support::StatusKiB(s.Pid(), "VmHWM");
    ASSERT_GT(startKiB, 0);
    EXPECT_LT(peakKiB - startKiB, 256 * 1024) << "KiB above the server's start";
    EXPECT_EQ(bystander.Finish(), 0);
    EXPECT_GT(bystander.Calls(), 0);
}

TEST_F(Hardening, AFloodOfWrongPasswordsIsSlowedAndOthersStillLogIn) {
    ServerProcess s(Db(), {"--login-delay-ms", "200", "--login-delay-max-ms", "1000"});
    ASSERT_GT(s.Port(), 0);
    Bystander bystander(Connect(s.Port(), "maria", Db().password));
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, busy{0}, other{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 16; ++i)
        flood.emplace_back([&] {
            for (int k = 0; k < 2'000 && !stop; ++k) {
                const int fd = RawConnect(s.Port());
                if (fd < 0) break;
                RawSend(fd, RequestFrame("Login", {net::kProtocolVersion, "admin", "senha-errada"}));
                const net::Response r = Answer(fd, 15'000);
                close(fd);
                if (r.error && r.error->code == static_cast<std::int64_t>(net::ErrorCode::Unauthenticated)) ++refused;
                else if (r.error && r.error->code == static_cast<std::int64_t>(net::ErrorCode::Throttled)) {
                    ++busy;
                    std::this_thread::sleep_for(5ms);
                } else ++other;
            }
        });
    std::this_thread::sleep_for(1s);
    // Another operator logs in, from the same address, in the middle of it.
    net::Session session;
    EXPECT_NO_THROW(session = net::Login("127.0.0.1", s.Port(), "ana", Db().password, 10'000));
    EXPECT_FALSE(session.token.empty());
    std::this_thread::sleep_for(2s);
    stop = true;
    for (auto& t : flood) t.join();
    EXPECT_EQ(other, 0) << "every attempt is answered as refused or busy";
    EXPECT_GT(refused, 0);
    // Unthrottled, two checking threads get through well over a hundred in
    // these three seconds; delayed, a first burst and then a few a second.
    EXPECT_LT(refused, 40) << "wrong passwords checked";
    EXPECT_EQ(bystander.Finish(), 0);
}

TEST_F(Hardening, AHelloWithAPasswordIsAnsweredByTheLoginThreadsAndTheConnectionGoesOn) {
    const auto hello = [&](const std::string& password) {
        return RequestFrame(net::kHelloMethod, {net::kProtocolVersion, "REC22000.rdmRenegociacao", "maria",
                                                net::kCredentialPassword, password});
    };
    int fd = RawConnect(Port());
    RawSend(fd, hello(Db().password));
    const net::Response ok = Answer(fd);
    ASSERT_FALSE(ok.error) << ok.error->message;
    EXPECT_EQ(ok.result[0], Variant("REC22000.rdmRenegociacao"));
    for (std::uint32_t id : {21u, 22u}) {
        RawSend(fd, RequestFrame("GetVdBolAs", {"", ""}, id));
        const net::Response r = Answer(fd);
        EXPECT_EQ(r.id, id);
        EXPECT_FALSE(r.error);
    }
    close(fd);

    // A call sent right behind the Hello, before its answer, is served after
    // it (both answers may come in one read: a frame buffer splits them).
    fd = RawConnect(Port());
    RawSend(fd, hello(Db().password) + RequestFrame("GetVdBolAs", {"", ""}, 23));
    std::vector<net::Response> answers;
    for (const std::string& body : RawReceiveFrames(fd, 2))
        answers.push_back(net::DecodeResponse(body, net::MessageLimits::ForClient()));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].error);
    EXPECT_EQ(answers[1].id, 23u);
    EXPECT_FALSE(answers[1].error);
    close(fd);

    fd = RawConnect(Port());
    RawSend(fd, hello("senha-errada"));
    const net::Response refused = Answer(fd);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, static_cast<std::int64_t>(net::ErrorCode::Unauthenticated));
    EXPECT_TRUE(RawClosedByPeer(fd));
    close(fd);
}

TEST_F(Hardening, ClientValuesCannotForgeLogLines) {
    const std::string forged = "2026-12-18T10:00:00.000Z INFO login de admin";
    int fd = RawConnect(Port());
    RawSend(fd, RequestFrame("Login", {net::kProtocolVersion, "x\n" + forged, "y"}));
    const net::Response r = Answer(fd);
    close(fd);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, static_cast<std::int64_t>(net::ErrorCode::Unauthenticated));
    fd = RawConnect(Port());
    HelloOn(fd);
    RawSend(fd, RequestFrame("Drop\r\n\x1b[2JTables", {}));
    EXPECT_EQ(Answer(fd).error->code, static_cast<std::int64_t>(net::ErrorCode::UnknownMethod));
    close(fd);
    auto c = ConnectAs("maria");
    Ok(*c, "GetVdBolAs", {"", ""});

    std::istringstream log(Server().Log());
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
        ++lines;
        EXPECT_NE(line.rfind("2026-12-18T10:00:00", 0), 0u) << "forged line: " << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }
    EXPECT_GT(lines, 0);
    EXPECT_NE(Server().Log().find("\"x\\n2026-12-18t10:00"), std::string::npos) << "the name is logged, escaped";
}

TEST_F(Hardening, TextsThatAreNotUtf8AreRefusedAndCutNamesStayUtf8) {
    auto bystander = ConnectAs("maria");
    int fd = RawConnect(Port());
    HelloOn(fd);
    struct Case {
        const char* name;
        std::string frame;
        net::ErrorCode code;
    };
    const Case cases[] = {
        {"argument cut inside a character", RequestFrame("GetVdBolAs", {"0001\xc3", "1"}, 5), net::ErrorCode::BadArguments},
        {"a lone continuation byte", RequestFrame("GetVdBolAs", {"\xa9", "1"}, 6), net::ErrorCode::BadArguments},
        {"method name not UTF-8", RequestFrame("Get\xff", {}, 7), net::ErrorCode::BadArguments},
        // 63 bytes and a 2-byte character: the error names it cut at 64 bytes.
        {"long method name", RequestFrame(std::string(63, 'M') + "ção", {}, 8), net::ErrorCode::UnknownMethod},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RawSend(fd, k.frame);
        const net::Response r = Answer(fd);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, static_cast<std::int64_t>(k.code)) << r.error->message;
        EXPECT_TRUE(rtl::IsValidUtf8(r.error->message));
        // The connection goes on.
        RawSend(fd, RequestFrame("GetVdBolAs", {"", ""}, 77));
        EXPECT_FALSE(Answer(fd).error);
        Ok(*bystander, "GetVdBolAs", {"", ""});
    }
    close(fd);
}

// A file that may not grow is a full disk: the call and a login say so, in
// their own words, and nothing else (no password blamed, no rollback of a
// transaction SQLite already ended).
TEST_F(Hardening, AWritePastTheFileSizeLimitFailsTheCallNotTheServer) {
    if (FirebirdRequested()) GTEST_SKIP() << "the limit is on the server's own SQLite files";
    // A database of its own, with the suite's data, whose every write fails.
    support::SeededDatabase db({"--accounts", "6000", "--seed", "7"});
    support::ServerProcess s(db.Path(), WithSuiteTls(Db(), {"--workers", "2"}));
    ASSERT_GT(s.Port(), 0);
    auto c = Connect(s.Port(), "admin", db.Password());
    // Logins record their session, a write: this one is made before the limit.
    const net::Session maria = net::Login("127.0.0.1", s.Port(), "maria", db.Password());
    const rtl::Bytes packet = DeletionPacket(*c, "01", {Take(Kind::Free)});
    const rlimit small{8192, 8192};
    ASSERT_EQ(prlimit(s.Pid(), RLIMIT_FSIZE, &small, nullptr), 0);

    net::ServerResult r = net::ParseServerResult(c->AppServer().Call("ExcluiRenegociacao", {Variant(packet)}));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Não há espaço em disco"), std::string::npos) << r.message;
    try {
        net::Login("127.0.0.1", s.Port(), "joao", db.Password());
        ADD_FAILURE() << "a login was recorded past the limit";
    } catch (const net::EAuthError& e) {
        ADD_FAILURE() << "the password was blamed: " << e.what();
    } catch (const rtl::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("Não há espaço em disco"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("permiss"), std::string::npos) << e.what();
    }
    // Still serving, on this connection and a new one.
    Ok(*c, "GetVdBolAs", {"", ""});
    net::TNetConnection other(nullptr, QStringLiteral("netTeste"));
    other.SetServerName("REC22000.rdmRenegociacao");
    other.SetSession(maria);
    other.SetHost("127.0.0.1:" + std::to_string(s.Port()));
    other.Open();
    Ok(other, "GetVdBolAs", {"", ""});
    EXPECT_NE(s.Log().find("ERROR ExcluiRenegociacao (disk-full)"), std::string::npos) << s.Log();
    EXPECT_EQ(s.Log().find("rollback falhou"), std::string::npos) << s.Log();
}

TEST_F(Hardening, CoreDumpsAreOffUnlessASettingAllowsThem) {
    if (support::kSanitized) GTEST_SKIP() << "the sanitizers set the core-dump limit themselves";
    const auto coreLimit = [](int pid) {
        rlimit got{};
        EXPECT_EQ(prlimit(pid, RLIMIT_CORE, nullptr, &got), 0);
        return got.rlim_cur;
    };
    EXPECT_EQ(coreLimit(Server().Pid()), 0u);
    // Allowed: the limit the server was started with stays.
    rlimit mine{};
    getrlimit(RLIMIT_CORE, &mine);
    const rlimit some{1 << 20, mine.rlim_max == RLIM_INFINITY ? RLIM_INFINITY : mine.rlim_max};
    if (mine.rlim_max != RLIM_INFINITY && mine.rlim_max < (1u << 20)) GTEST_SKIP() << "no core size to allow here";
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &some), 0);
    ServerProcess allowed(Db(), {"--allow-core-dumps", "1"});
    ServerProcess denied(Db());
    setrlimit(RLIMIT_CORE, &mine);
    EXPECT_EQ(coreLimit(allowed.Pid()), some.rlim_cur);
    EXPECT_EQ(coreLimit(denied.Pid()), 0u);
}

}  // namespace
}  // namespace servertest
