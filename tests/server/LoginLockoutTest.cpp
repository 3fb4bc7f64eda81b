// Nobody can lock an operator out by guessing wrongly in the operator's
// name: a desktop that logged in before (its device token), an address that
// has not failed and another operator all get in during a flood from many
// addresses, while the flood gets at most the operator's budget of checks.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Bystander.h"
#include "ServerSuite.h"
#include "SessionStore.h"
#include "net/Message.h"
#include "net/Protocol.h"
#include "net/Session.h"
#include "rtl/Exceptions.h"
#include "support/LoopbackSocket.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using rtl::Variant;

constexpr auto kThrottled = static_cast<std::int64_t>(net::ErrorCode::Throttled);
constexpr auto kUnauthenticated = static_cast<std::int64_t>(net::ErrorCode::Unauthenticated);

class LoginLockout : public ServerSuite {
protected:
    // A Login from `source` (a loopback address): [version, operator,
    // password], and the device token when one is given (empty: asks for one).
    static net::Response LoginFrom(int port, const std::string& source, const std::string& op,
                                   const std::string& password, std::optional<std::string> device = std::nullopt) {
        const int fd = RawSecure(support::ConnectFromLoopback(source.c_str(), port));
        if (fd < 0) return {};
        rtl::VariantArray params{Variant(net::kProtocolVersion), Variant(op), Variant(password)};
        if (device) params.emplace_back(*device);
        RawSend(fd, RequestFrame(net::kLoginMethod, params));
        const std::string body = RawReceiveFrame(fd, 20'000);
        close(fd);
        return body.empty() ? net::Response{} : net::DecodeResponse(body, net::MessageLimits::ForClient());
    }
    static bool Accepted(const net::Response& r) { return !r.error && r.result.IsArray(); }
    static std::int64_t Code(const net::Response& r) { return r.error ? r.error->code : 0; }
    static std::string DeviceToken(const net::Response& r) {
        return Accepted(r) && r.result.ArrayLength() == 4 ? r.result[3].AsText() : std::string();
    }
};

TEST_F(LoginLockout, AFloodFromFiftyAddressesLocksOutNeitherTheDesktopNorANewcomerNorAnotherOperator) {
    ServerProcess s(Db());
    Bystander bystander(Connect(s.Port(), "ana", Db().password));
    const std::string device = DeviceToken(LoginFrom(s.Port(), "127.0.0.1", "maria", Db().password, ""));
    ASSERT_EQ(device.size(), 64u);

    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, throttled{0}, other{0};
    std::vector<std::thread> flood;
    for (int a = 0; a < 50; ++a)
        flood.emplace_back([&, a] {
            const std::string from = "127.0.3." + std::to_string(10 + a);
            for (int k = 0; k < 200 && !stop; ++k) {
                const net::Response r = LoginFrom(s.Port(), from, "maria", "senha-errada");
                if (Code(r) == kUnauthenticated) ++checked;
                else if (Code(r) == kThrottled) ++throttled;
                else ++other;
            }
        });
    std::this_thread::sleep_for(2s);
    const net::Response known = LoginFrom(s.Port(), "127.0.3.20", "maria", Db().password, device);
    const net::Response newcomer = LoginFrom(s.Port(), "127.0.4.1", "maria", Db().password, "");
    const net::Response another = LoginFrom(s.Port(), "127.0.3.20", "joao", Db().password);
    std::this_thread::sleep_for(2s);
    stop = true;
    for (auto& t : flood) t.join();

    EXPECT_TRUE(Accepted(known)) << "the desktop that logged in before, even from a flooding address";
    EXPECT_NE(DeviceToken(known), device) << "each login gets a new device token";
    EXPECT_TRUE(Accepted(newcomer)) << "an address that never failed";
    EXPECT_TRUE(Accepted(another)) << "another operator";
    EXPECT_GT(checked, 0);
    EXPECT_LE(checked, 30) << "the operator's budget, all addresses together";
    EXPECT_GT(throttled, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(bystander.Finish(), 0);
}

// With the budget spent, only a live device token of the operator itself
// gets a check: not another operator's, not an invented one, not one a
// later login has replaced.
TEST_F(LoginLockout, ASpentBudgetLeavesInOnlyTheOperatorsOwnLiveDeviceTokens) {
    ServerProcess s(Db(), {"--login-operator-budget", "3"});
    const std::string first = DeviceToken(LoginFrom(s.Port(), "127.0.0.1", "maria", Db().password, ""));
    const std::string anas = DeviceToken(LoginFrom(s.Port(), "127.0.0.1", "ana", Db().password, ""));
    ASSERT_EQ(first.size(), 64u);
    ASSERT_EQ(anas.size(), 64u);
    // Spent from addresses seen and new, until the server refuses to check.
    int spent = 0;
    for (int i = 0; i < 20 && Code(LoginFrom(s.Port(), "127.0.5." + std::to_string(i), "maria", "errada")) !=
                                  kThrottled;
         ++i)
        ++spent;
    ASSERT_LE(spent, 3);
    ASSERT_EQ(Code(LoginFrom(s.Port(), "127.0.5.99", "maria", "errada")), kThrottled);

    struct Case {
        const char* name;
        std::optional<std::string> device;
    };
    const Case refused[] = {
        {"no token", std::nullopt},
        {"asking for one", std::string()},
        {"another operator's", anas},
        {"an invented one", std::string(64, 'a')},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const net::Response r = LoginFrom(s.Port(), "127.0.6.1", "maria", Db().password, c.device);
        EXPECT_EQ(Code(r), kThrottled);
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->message.find("Tentativas de login erradas demais para este operador"), std::string::npos)
            << r.error->message;
    }
    const net::Response known = LoginFrom(s.Port(), "127.0.6.1", "maria", Db().password, first);
    ASSERT_TRUE(Accepted(known));
    const std::string second = DeviceToken(known);
    ASSERT_EQ(second.size(), 64u);
    EXPECT_EQ(Code(LoginFrom(s.Port(), "127.0.6.1", "maria", Db().password, first)), kThrottled)
        << "the token the login replaced";
    const net::Response again = LoginFrom(s.Port(), "127.0.6.1", "maria", Db().password, second);
    ASSERT_TRUE(Accepted(again));
    const std::string third = DeviceToken(again);
    // A known device has checks of its own: a wrong password is checked, and is its failure.
    EXPECT_EQ(Code(LoginFrom(s.Port(), "127.0.6.1", "maria", "errada", third)), kUnauthenticated);

    // Only hashes are kept, and the replaced tokens are gone.
    const std::string like = "SELECT COUNT(*) FROM DISPOSITIVOOPER WHERE DSHASHDISPOSITIVO = ?";
    EXPECT_EQ(Count(like, {Variant(third)}), 0);
    EXPECT_EQ(Count(like, {Variant(srv::SessionStore::Hash(third))}), 1);
    for (const std::string& replaced : {first, second}) EXPECT_EQ(Count(like, {Variant(srv::SessionStore::Hash(replaced))}), 0);
}

// The desktop's login tells a refusal unchecked as what it is, in the
// server's words: neither a wrong password nor a database that is away
// (which has a code of its own and is shown as a warning).
TEST_F(LoginLockout, TheDesktopIsToldAThrottledLoginAsSuch) {
    ServerProcess s(Db(), {"--login-operator-budget", "1"});
    EXPECT_THROW(net::Login("127.0.0.1", s.Port(), "maria", "errada"), net::EAuthError) << "the one check there is";
    try {
        net::Login("127.0.0.1", s.Port(), "maria", Db().password);
        ADD_FAILURE() << "checked past a spent budget";
    } catch (const rtl::EUnavailable& e) {
        ADD_FAILURE() << "told as the database being away: " << e.what();
    } catch (const net::EAuthError& e) {
        ADD_FAILURE() << "told as a wrong password: " << e.what();
    } catch (const rtl::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("Tentativas de login erradas demais para este operador"),
                  std::string::npos)
            << e.what();
    }
}

// A client that sends a Login of the older form (no device token) is
// answered as before, without one.
TEST_F(LoginLockout, ALoginWithoutTheDeviceArgumentGetsNoDeviceToken) {
    const net::Response r = LoginFrom(Port(), "127.0.0.1", "admin", Db().password);
    ASSERT_TRUE(Accepted(r));
    EXPECT_EQ(r.result.ArrayLength(), 3u);
    const net::Session session = net::LoginWithDevice("127.0.0.1", Port(), "admin", Db().password, "");
    EXPECT_EQ(session.deviceToken.size(), 64u);
}

}  // namespace
}  // namespace servertest
