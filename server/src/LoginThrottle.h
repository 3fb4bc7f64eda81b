#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace srv {

// Failed logins, so that nobody can guess a password quickly and nobody can
// lock an operator out by guessing wrongly in the operator's name.
//
// - Per operator and address, and per address (counting the operators that
//   failed from it): after the free failures each attempt waits a delay that
//   doubles with every further failure up to a maximum, attempts for one key
//   queue one delay apart, and what would wait longer than the maximum is
//   refused unchecked. Failures from one address delay no other address.
// - Per operator, a budget of checks for clients without a device token,
//   all addresses together, within an hour: what bounds the guesses of an
//   attacker with any number of addresses. Its last third is kept for
//   addresses that have not tried that operator yet (newcomers), which are
//   never delayed but enter it at a bounded rate (a few at once, then one
//   per spacing; the rest are refused and seen from then on), so a flood
//   from addresses already seen leaves room for a newcomer and a burst of
//   newcomers takes a few places only. A success gives its place back. An
//   attacker who brings more new addresses than the budget within the hour
//   can still spend it: then only known devices get in.
// - A device token (a desktop that logged in as the operator before) puts
//   the attempt under its device's own failures only; a device that failed
//   too often counts for nothing and shares the operator's budget again.
//
// A success clears its own records (its operator and address, or its
// device), never those of other addresses. Failures older than the window
// are forgotten.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Settings {
        std::chrono::milliseconds delay{250};
        std::chrono::milliseconds maxDelay{8'000};
        int freeFailures = 3;          // per operator and address, and per device
        int freeFailuresAddress = 10;  // per address
        std::chrono::seconds window{900};
        int operatorBudget = 30;  // checks without a device token per operator and budgetWindow
        std::chrono::seconds budgetWindow{3600};
        std::chrono::milliseconds newcomerSpacing{1'000};
        int deviceLockout = 10;  // a device's failures within the window after which its token counts for nothing
    };
    struct Attempt {
        std::string code;     // normalised
        std::string address;  // without the port
        std::string device;   // the hash of a live device token of this operator, or empty
    };
    // Whose record an admitted attempt answers to.
    enum class Trust { Device, Newcomer, Seen };
    struct Ticket {
        Clock::time_point at;       // when it may be checked
        Trust trust = Trust::Seen;
        Clock::time_point charged;  // its place in the operator's budget (not for Device)
    };

    explicit LoginThrottle(Settings settings) : settings_(settings) {}

    // When an attempt that arrives now may be checked; nullopt when it is
    // refused unchecked (a wait past the maximum delay, or the operator's
    // budget spent), so no connection waits long and the queue does not fill
    // with one key.
    std::optional<Ticket> Schedule(const Attempt& attempt, Clock::time_point now);
    void Failed(const Attempt& attempt, const Ticket& ticket, Clock::time_point now);
    void Succeeded(const Attempt& attempt, const Ticket& ticket);
    // Admitted and never checked (the client went away, the server stopped).
    void Abandoned(const Attempt& attempt, const Ticket& ticket);

    // The delay after `failures` failures with `free` of them free.
    std::chrono::milliseconds DelayAfter(int failures, int free) const;

private:
    struct Record {
        int failures = 0;                       // for an address: of different operators
        std::unordered_set<std::string> codes;  // an address's failed operators
        Clock::time_point last{};               // of the last failure, or the last attempt seen
        Clock::time_point nextSlot{};           // the latest time given to an attempt
    };
    using Table = std::unordered_map<std::string, Record>;
    struct Budget {
        std::vector<Clock::time_point> charges;  // admitted and not given back, oldest first
        Clock::time_point nextNewcomer{};
    };

    std::optional<Ticket> ScheduleDevice(const Attempt& attempt, Clock::time_point now);
    std::optional<Ticket> ScheduleUntrusted(const Attempt& attempt, Clock::time_point now);
    // The earliest time for an attempt on `key`, and its record when delayed.
    Clock::time_point Slot(Table& table, const std::string& key, int free, Clock::time_point now, Record** delayed);
    // The record of `key` while it still counts; a stale one is dropped.
    Record* Live(Table& table, const std::string& key, Clock::time_point now);
    // The record of `key`, made when missing (nullptr once the table is full).
    Record* Find(Table& table, const std::string& key, Clock::time_point now);
    Budget* BudgetOf(const std::string& code, Clock::time_point now);
    void GiveBack(const Attempt& attempt, const Ticket& ticket);
    void Forget(Table& table, Clock::time_point now);
    static std::string PairKey(const Attempt& attempt) { return attempt.code + '\n' + attempt.address; }

    Settings settings_;
    std::mutex mutex_;
    Table byPair_, byAddress_, byDevice_;
    std::unordered_map<std::string, Budget> budgets_;
};

}  // namespace srv
