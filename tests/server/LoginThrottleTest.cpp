// How failed logins delay the next attempts, with the clock given by hand.
#include <gtest/gtest.h>

#include "LoginThrottle.h"

namespace {

using namespace std::chrono_literals;
using Clock = srv::LoginThrottle::Clock;

srv::LoginThrottle::Settings Fast() {
    srv::LoginThrottle::Settings s;
    s.delay = 100ms;
    s.maxDelay = 1'000ms;
    s.freeFailures = 2;
    s.freeFailuresAddress = 4;
    s.window = 60s;
    return s;
}

TEST(LoginThrottle, DelaysGrowPerOperatorAndPerAddressUpToTheMaximum) {
    srv::LoginThrottle t(Fast());
    const auto t0 = Clock::now();
    EXPECT_EQ(t.DelayAfter(2, 2), 0ms);
    EXPECT_EQ(t.DelayAfter(3, 2), 100ms);
    EXPECT_EQ(t.DelayAfter(4, 2), 200ms);
    EXPECT_EQ(t.DelayAfter(6, 2), 800ms);
    EXPECT_EQ(t.DelayAfter(7, 2), 1'000ms);
    EXPECT_EQ(t.DelayAfter(1'000, 2), 1'000ms);

    // Two free failures of admin, from different addresses: no wait yet.
    t.Failed("admin", "10.0.0.1", t0);
    t.Failed("admin", "10.0.0.2", t0);
    EXPECT_EQ(t.Schedule("admin", "10.0.0.3", t0), t0);
    t.Failed("admin", "10.0.0.3", t0);
    // The third: admin waits, from any address; another operator does not.
    EXPECT_EQ(t.Schedule("admin", "10.0.0.9", t0), t0 + 100ms);
    EXPECT_EQ(t.Schedule("maria", "10.0.0.9", t0), t0);

    // One address failing for many operators is delayed by their number.
    for (int i = 0; i < 5; ++i) t.Failed("op" + std::to_string(i), "10.0.0.7", t0);
    EXPECT_EQ(t.Schedule("novo", "10.0.0.7", t0), t0 + 100ms);
    EXPECT_EQ(t.Schedule("novo", "10.0.0.8", t0), t0);
}

TEST(LoginThrottle, AttemptsForOneKeyQueueOneDelayApart) {
    srv::LoginThrottle t(Fast());
    const auto t0 = Clock::now();
    for (int i = 0; i < 4; ++i) t.Failed("admin", "a" + std::to_string(i), t0);  // delay 200 ms
    // A burst of attempts is spread out, not let through together, and what
    // would wait beyond the maximum delay is refused at once.
    EXPECT_EQ(t.Schedule("admin", "x", t0), t0 + 200ms);
    EXPECT_EQ(t.Schedule("admin", "y", t0), t0 + 400ms);
    EXPECT_EQ(t.Schedule("admin", "z", t0), t0 + 600ms);
    EXPECT_EQ(t.Schedule("admin", "w", t0), t0 + 800ms);
    EXPECT_EQ(t.Schedule("admin", "v", t0), t0 + 1'000ms);
    EXPECT_EQ(t.Schedule("admin", "u", t0), std::nullopt);
    EXPECT_EQ(t.Schedule("admin", "u", t0 + 100ms), std::nullopt);
    EXPECT_EQ(t.Schedule("admin", "u", t0 + 200ms), t0 + 1'200ms);
    // Later arrivals after the queue has drained start from their own time.
    EXPECT_EQ(t.Schedule("admin", "x", t0 + 5s), t0 + 5s + 200ms);
}

TEST(LoginThrottle, SuccessClearsTheOperatorAndOldFailuresAreForgotten) {
    srv::LoginThrottle t(Fast());
    const auto t0 = Clock::now();
    for (int i = 0; i < 6; ++i) t.Failed("admin", "10.0.0.1", t0);
    EXPECT_GT(t.Schedule("admin", "10.0.0.2", t0), t0);
    // One operator tried over and over does not hold up the others at its address.
    EXPECT_EQ(t.Schedule("outro", "10.0.0.1", t0), t0);
    for (int i = 0; i < 4; ++i) t.Failed("op" + std::to_string(i), "10.0.0.1", t0);  // five operators now
    EXPECT_GT(t.Schedule("outro", "10.0.0.1", t0), t0);
    t.Succeeded("admin");
    EXPECT_EQ(t.Schedule("admin", "10.0.0.2", t0), t0);
    // The address keeps its failures: a good account buys no guesses at others.
    EXPECT_GT(t.Schedule("outro", "10.0.0.1", t0), t0);
    // Past the window, everything is forgotten.
    EXPECT_EQ(t.Schedule("outro", "10.0.0.1", t0 + 61s), t0 + 61s);
}

}  // namespace
