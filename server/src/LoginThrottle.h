#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace srv {

// Failed logins per operator code and per client address (counting the
// different operators that failed from it). After a key's free failures,
// each attempt for it waits a delay that doubles with every further failure
// up to a maximum, and attempts for one key are spaced by
// that delay, so a flood of wrong passwords is checked at a few per second
// at most. A success clears its operator's failures (not its address's: one
// good account must not buy guesses at the others); failures older than the
// window are forgotten.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Settings {
        std::chrono::milliseconds delay{250};
        std::chrono::milliseconds maxDelay{8'000};
        int freeFailures = 3;         // per operator code
        int freeFailuresAddress = 10; // per address
        std::chrono::seconds window{900};
    };
    explicit LoginThrottle(Settings settings) : settings_(settings) {}

    // When an attempt that arrives now may be checked; nullopt when that is
    // more than the maximum delay away (the attempt is refused unchecked, so
    // no connection waits long and the queue does not fill with one key).
    std::optional<Clock::time_point> Schedule(const std::string& code, const std::string& address,
                                              Clock::time_point now);
    void Failed(const std::string& code, const std::string& address, Clock::time_point now);
    void Succeeded(const std::string& code);

    // The delay after `failures` failures with `free` of them free.
    std::chrono::milliseconds DelayAfter(int failures, int free) const;

private:
    struct Record {
        int failures = 0;               // for an address: of different operators
        std::unordered_set<std::string> codes;  // an address's failed operators
        Clock::time_point last{};       // of the last failure
        Clock::time_point nextSlot{};   // the latest time given to an attempt
    };
    using Table = std::unordered_map<std::string, Record>;
    // The earliest time for an attempt on `key`, and its record when delayed.
    Clock::time_point Slot(Table& table, const std::string& key, int free, Clock::time_point now, Record** delayed);
    void Forget(Table& table, Clock::time_point now);
    Record* Find(Table& table, const std::string& key, Clock::time_point now);

    Settings settings_;
    std::mutex mutex_;
    Table byCode_, byAddress_;
};

}  // namespace srv
