// How failed logins delay and refuse the next attempts, with the clock given
// by hand: per operator and address, per address, per device, and the
// operator's budget across every address.
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "LoginThrottle.h"

namespace {

using namespace std::chrono_literals;
using Clock = srv::LoginThrottle::Clock;
using Attempt = srv::LoginThrottle::Attempt;
using Trust = srv::LoginThrottle::Trust;

srv::LoginThrottle::Settings Fast() {
    srv::LoginThrottle::Settings s;
    s.delay = 100ms;
    s.maxDelay = 1'000ms;
    s.freeFailures = 2;
    s.freeFailuresAddress = 4;
    s.window = 60s;
    return s;
}

// When `a` may be checked, or nullopt when refused.
std::optional<Clock::time_point> At(srv::LoginThrottle& t, const Attempt& a, Clock::time_point now) {
    const auto ticket = t.Schedule(a, now);
    return ticket ? std::optional(ticket->at) : std::nullopt;
}

// An attempt admitted and checked at its time, with a wrong password.
void Fail(srv::LoginThrottle& t, const Attempt& a, Clock::time_point now) {
    const auto ticket = t.Schedule(a, now);
    ASSERT_TRUE(ticket) << a.code << " from " << a.address;
    t.Failed(a, *ticket, ticket->at);
}

TEST(LoginThrottle, DelaysGrowPerOperatorAndAddressAndPerAddressUpToTheMaximum) {
    srv::LoginThrottle t(Fast());
    const auto t0 = Clock::now();
    EXPECT_EQ(t.DelayAfter(2, 2), 0ms);
    EXPECT_EQ(t.DelayAfter(3, 2), 100ms);
    EXPECT_EQ(t.DelayAfter(4, 2), 200ms);
    EXPECT_EQ(t.DelayAfter(6, 2), 800ms);
    EXPECT_EQ(t.DelayAfter(7, 2), 1'000ms);
    EXPECT_EQ(t.DelayAfter(1'000, 2), 1'000ms);

    // Three failures of admin from one address: that address waits for
    // admin; another address does not, nor another operator there.
    for (int i = 0; i < 3; ++i) Fail(t, {"admin", "10.0.0.1", ""}, t0);
    EXPECT_EQ(At(t, {"admin", "10.0.0.1", ""}, t0), t0 + 100ms);
    EXPECT_EQ(At(t, {"admin", "10.0.0.2", ""}, t0), t0);
    EXPECT_EQ(At(t, {"maria", "10.0.0.1", ""}, t0), t0);

    // One address failing for many operators is delayed by their number.
    for (int i = 0; i < 5; ++i) Fail(t, {"op" + std::to_string(i), "10.0.0.7", ""}, t0);
    EXPECT_EQ(At(t, {"novo", "10.0.0.7", ""}, t0), t0 + 100ms);
    EXPECT_EQ(At(t, {"novo", "10.0.0.8", ""}, t0), t0);
}

TEST(LoginThrottle, AttemptsForOneKeyQueueOneDelayApart) {
    srv::LoginThrottle t(Fast());
    const auto t0 = Clock::now();
    const Attempt admin{"admin", "10.0.0.1", ""};
    for (int i = 0; i < 4; ++i) Fail(t, admin, t0 - 10s);  // delay 200 ms
    // A burst of attempts is spread out, not let through together, and what
    // would wait beyond the maximum delay is refused at once.
    EXPECT_EQ(At(t, admin, t0), t0 + 200ms);
    EXPECT_EQ(At(t, admin, t0), t0 + 400ms);
    EXPECT_EQ(At(t, admin, t0), t0 + 600ms);
    EXPECT_EQ(At(t, admin, t0), t0 + 800ms);
    EXPECT_EQ(At(t, admin, t0), t0 + 1'000ms);
    EXPECT_EQ(At(t, admin, t0), std::nullopt);
    EXPECT_EQ(At(t, admin, t0 + 100ms), std::nullopt);
    EXPECT_EQ(At(t, admin, t0 + 200ms), t0 + 1'200ms);
    // Later arrivals after the queue has drained start from their own time.
    EXPECT_EQ(At(t, admin, t0 + 5s), t0 + 5s + 200ms);
}

TEST(LoginThrottle, ASuccessClearsOnlyItsOwnRecordsAndOldFailuresAreForgotten) {
    srv::LoginThrottle t(Fast());
    const auto t0 = Clock::now();
    for (int i = 0; i < 6; ++i) Fail(t, {"admin", "10.0.0.1", ""}, t0 - 10s);
    for (int i = 0; i < 4; ++i) Fail(t, {"op" + std::to_string(i), "10.0.0.1", ""}, t0 - 10s);  // five operators there
    EXPECT_GT(At(t, {"admin", "10.0.0.1", ""}, t0), t0);

    // admin gets in from another address: the failures from 10.0.0.1 stay.
    const Attempt elsewhere{"admin", "10.0.0.2", ""};
    const auto good = t.Schedule(elsewhere, t0);
    ASSERT_TRUE(good);
    t.Succeeded(elsewhere, *good);
    EXPECT_GT(At(t, {"admin", "10.0.0.1", ""}, t0 + 1s), t0 + 1s);
    // The address keeps its failures: a good account buys no guesses at others.
    EXPECT_GT(At(t, {"outro", "10.0.0.1", ""}, t0 + 1s), t0 + 1s);
    // Past the window, everything is forgotten.
    EXPECT_EQ(At(t, {"outro", "10.0.0.1", ""}, t0 + 70s), t0 + 70s);
    EXPECT_EQ(At(t, {"admin", "10.0.0.1", ""}, t0 + 140s), t0 + 140s);
}

// An attacker's shape: which address each attempt comes from.
struct Attacker {
    const char* name;
    std::string (*address)(int attempt);
};

// Attempts every 50 ms for three hours against admin, each checked (and
// wrong) at the time it was given. What must hold whatever the shape: no
// hour sees more checks than the budget, and the attacker got some.
TEST(LoginThrottle, NoNumberOfAddressesGetsMoreThanTheBudgetInAnHour) {
    const Attacker attackers[] = {
        {"one address", [](int) { return std::string("10.1.0.1"); }},
        {"fifty addresses in turn", [](int i) { return "10.2.0." + std::to_string(i % 50); }},
        {"a new address every time", [](int i) { return "10.3." + std::to_string(i / 250) + "." + std::to_string(i % 250); }},
    };
    for (const Attacker& attacker : attackers) {
        SCOPED_TRACE(attacker.name);
        srv::LoginThrottle::Settings s;  // the server's defaults: 30 an hour
        srv::LoginThrottle t(s);
        const auto t0 = Clock::now();
        std::deque<Clock::time_point> checks;  // within the last hour
        std::size_t worstHour = 0, total = 0;
        for (int i = 0; i < 3 * 3600 * 20; ++i) {
            const auto now = t0 + i * 50ms;
            const Attempt a{"admin", attacker.address(i), ""};
            const auto ticket = t.Schedule(a, now);
            if (!ticket) continue;
            t.Failed(a, *ticket, ticket->at);
            checks.push_back(ticket->at);
            while (ticket->at - checks.front() >= 1h) checks.pop_front();
            worstHour = std::max(worstHour, checks.size());
            ++total;
        }
        EXPECT_LE(worstHour, 30u);
        EXPECT_GT(total, 30u) << "the budget comes back hour after hour";
    }
}

// During a flood from fifty addresses: a newcomer without a token, a known
// device and another operator are all checked at once.
TEST(LoginThrottle, AFloodFromManyAddressesLocksNobodyOut) {
    srv::LoginThrottle t(srv::LoginThrottle::Settings{});
    const auto t0 = Clock::now();
    for (int i = 0; i < 20 * 20; ++i) {  // 20 s, every 50 ms, from all fifty
        const auto now = t0 + i * 50ms;
        for (int a = 0; a < 50; ++a) {
            const Attempt attempt{"maria", "10.4.0." + std::to_string(a), ""};
            if (const auto ticket = t.Schedule(attempt, now)) t.Failed(attempt, *ticket, ticket->at);
        }
    }
    const auto now = t0 + 20s;
    const auto device = t.Schedule({"maria", "10.4.0.7", "hash-of-a-known-device"}, now);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->at, now) << "even from one of the flooding addresses";
    EXPECT_EQ(device->trust, Trust::Device);
    const auto newcomer = t.Schedule({"maria", "10.9.9.9", ""}, now);
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->at, now);
    EXPECT_EQ(newcomer->trust, Trust::Newcomer);
    EXPECT_EQ(At(t, {"ana", "10.4.0.7", ""}, now), now);
}

TEST(LoginThrottle, ADeviceAnswersForItsOwnFailuresUntilItsLockout) {
    srv::LoginThrottle::Settings s = Fast();
    s.deviceLockout = 6;
    s.operatorBudget = 3;
    srv::LoginThrottle t(s);
    const auto t0 = Clock::now();
    // The operator's budget spent from elsewhere.
    for (int i = 0; i < 2; ++i) Fail(t, {"admin", "10.0.0.1", ""}, t0);
    EXPECT_EQ(At(t, {"admin", "10.0.0.1", ""}, t0), std::nullopt);
    const Attempt device{"admin", "10.0.0.1", "d1"};
    for (int i = 0; i < 2; ++i) Fail(t, device, t0);
    EXPECT_EQ(At(t, device, t0), t0) << "its free failures";
    Fail(t, device, t0);
    EXPECT_EQ(At(t, device, t0 + 1s), t0 + 1s + 100ms);
    EXPECT_EQ(At(t, {"admin", "10.0.0.1", "d2"}, t0 + 1s), t0 + 1s) << "another device of the same operator";
    // Past its lockout its token counts for nothing: the spent budget holds it.
    for (int i = 0; i < 3; ++i) Fail(t, device, t0 + 2s + i * 2s);
    EXPECT_EQ(At(t, device, t0 + 10s), std::nullopt);
    // A success on a device clears that device.
    const Attempt other{"admin", "10.0.0.1", "d3"};
    Fail(t, other, t0);
    Fail(t, other, t0);
    Fail(t, other, t0);
    const auto ok = t.Schedule(other, t0 + 2s);
    ASSERT_TRUE(ok);
    t.Succeeded(other, *ok);
    EXPECT_EQ(At(t, other, t0 + 2s), t0 + 2s);
}

TEST(LoginThrottle, APlaceInTheBudgetComesBackWhenTheAttemptSucceedsOrIsAbandoned) {
    srv::LoginThrottle::Settings s = Fast();
    s.operatorBudget = 3;  // two for addresses seen before, one more for newcomers
    s.freeFailures = 100;
    srv::LoginThrottle t(s);
    const auto t0 = Clock::now();
    const Attempt seen{"admin", "10.0.0.1", ""};
    Fail(t, seen, t0);
    const auto abandoned = t.Schedule(seen, t0);
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(At(t, seen, t0), std::nullopt) << "two places taken";
    t.Abandoned(seen, *abandoned);
    const auto good = t.Schedule(seen, t0);
    ASSERT_TRUE(good);
    t.Succeeded(seen, *good);
    // The success also made 10.0.0.1 a newcomer again; two places are still free.
    EXPECT_EQ(t.Schedule({"admin", "10.0.0.1", ""}, t0)->trust, Trust::Newcomer);
}

}  // namespace
