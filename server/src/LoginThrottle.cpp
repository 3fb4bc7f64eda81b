#include "LoginThrottle.h"

#include <algorithm>

namespace srv {
namespace {
// Keys kept at most per table; a flood of invented operator codes cannot
// grow memory without bound (its address still counts every failure).
constexpr std::size_t kMaxKeys = 100'000;
constexpr std::size_t kMaxCodesPerAddress = 1'000;
// Newcomers admitted at once before the spacing holds.
constexpr int kNewcomerBurst = 3;
}  // namespace

std::chrono::milliseconds LoginThrottle::DelayAfter(int failures, int free) const {
    if (failures <= free || settings_.delay.count() == 0) return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - free - 1, 30);
    const long long ms = std::min<long long>(settings_.delay.count() << doublings, settings_.maxDelay.count());
    return std::chrono::milliseconds(ms);
}

LoginThrottle::Record* LoginThrottle::Live(Table& table, const std::string& key, Clock::time_point now) {
    auto it = table.find(key);
    if (it == table.end()) return nullptr;
    if (now - it->second.last > settings_.window && it->second.nextSlot < now) {
        table.erase(it);
        return nullptr;
    }
    return &it->second;
}

LoginThrottle::Clock::time_point LoginThrottle::Slot(Table& table, const std::string& key, int free,
                                                     Clock::time_point now, Record** delayed) {
    *delayed = nullptr;
    Record* r = Live(table, key, now);
    if (!r) return now;
    const auto delay = DelayAfter(r->failures, free);
    if (delay.count() == 0) return now;
    *delayed = r;
    // Attempts for one key queue behind each other, one delay apart.
    return std::max(now, r->nextSlot) + delay;
}

void LoginThrottle::Forget(Table& table, Clock::time_point now) {
    if (table.size() < kMaxKeys) return;
    for (auto it = table.begin(); it != table.end();)
        it = (now - it->second.last > settings_.window && it->second.nextSlot < now) ? table.erase(it) : std::next(it);
}

LoginThrottle::Record* LoginThrottle::Find(Table& table, const std::string& key, Clock::time_point now) {
    Forget(table, now);
    if (Record* r = Live(table, key, now)) return r;
    if (table.size() >= kMaxKeys) return nullptr;
    return &table.emplace(key, Record{}).first->second;
}

LoginThrottle::Budget* LoginThrottle::BudgetOf(const std::string& code, Clock::time_point now) {
    auto prune = [&](Budget& b) {
        const auto old = std::find_if(b.charges.begin(), b.charges.end(),
                                      [&](Clock::time_point t) { return now - t < settings_.budgetWindow; });
        b.charges.erase(b.charges.begin(), old);
    };
    if (budgets_.size() >= kMaxKeys)
        for (auto it = budgets_.begin(); it != budgets_.end();) {
            prune(it->second);
            it = it->second.charges.empty() && it->second.nextNewcomer < now ? budgets_.erase(it) : std::next(it);
        }
    auto it = budgets_.find(code);
    if (it == budgets_.end()) {
        if (budgets_.size() >= kMaxKeys) return nullptr;
        it = budgets_.emplace(code, Budget{}).first;
    }
    prune(it->second);
    return &it->second;
}

std::optional<LoginThrottle::Ticket> LoginThrottle::Schedule(const Attempt& attempt, Clock::time_point now) {
    std::lock_guard g(mutex_);
    if (!attempt.device.empty()) {
        const Record* device = Live(byDevice_, attempt.device, now);
        if (!device || device->failures < settings_.deviceLockout) return ScheduleDevice(attempt, now);
        // Past its lockout the token is worth nothing: one client more without one.
    }
    return ScheduleUntrusted(attempt, now);
}

std::optional<LoginThrottle::Ticket> LoginThrottle::ScheduleDevice(const Attempt& attempt, Clock::time_point now) {
    Record* delayed = nullptr;
    const auto at = Slot(byDevice_, attempt.device, settings_.freeFailures, now, &delayed);
    if (at - now > settings_.maxDelay) return std::nullopt;
    if (delayed) delayed->nextSlot = at;
    return Ticket{at, Trust::Device, {}};
}

std::optional<LoginThrottle::Ticket> LoginThrottle::ScheduleUntrusted(const Attempt& attempt, Clock::time_point now) {
    const std::string pair = PairKey(attempt);
    const bool newcomer = Live(byPair_, pair, now) == nullptr;
    // Seen from now on, admitted or not: refused newcomers of a burst do not
    // come back as newcomers.
    if (Record* seen = Find(byPair_, pair, now)) seen->last = std::max(seen->last, now);
    Budget* budget = BudgetOf(attempt.code, now);
    if (!budget) return std::nullopt;
    const int used = static_cast<int>(budget->charges.size());
    const int kept = settings_.operatorBudget / 3;
    // Past the open part of the budget only newcomers are admitted, never
    // made to wait: a few at once, then one per spacing; beyond that rate
    // they are refused (and seen from then on).
    const bool reserved = used >= settings_.operatorBudget - kept;
    const Clock::time_point newcomerTurn = std::max(now, budget->nextNewcomer);
    if (reserved) {
        if (!newcomer || used >= settings_.operatorBudget) return std::nullopt;
        if (newcomerTurn - now > (kNewcomerBurst - 1) * settings_.newcomerSpacing) return std::nullopt;
    }
    Record *byPair = nullptr, *byAddress = nullptr;
    const Clock::time_point at = std::max(Slot(byPair_, pair, settings_.freeFailures, now, &byPair),
                                          Slot(byAddress_, attempt.address, settings_.freeFailuresAddress, now, &byAddress));
    if (at - now > settings_.maxDelay) return std::nullopt;
    for (Record* r : {byPair, byAddress})
        if (r) r->nextSlot = at;
    if (reserved) budget->nextNewcomer = newcomerTurn + settings_.newcomerSpacing;
    budget->charges.push_back(now);
    return Ticket{at, newcomer ? Trust::Newcomer : Trust::Seen, now};
}

void LoginThrottle::Failed(const Attempt& attempt, const Ticket& ticket, Clock::time_point now) {
    std::lock_guard g(mutex_);
    if (ticket.trust == Trust::Device) {
        if (Record* r = Find(byDevice_, attempt.device, now)) {
            ++r->failures;
            r->last = now;
        }
        return;
    }
    if (Record* r = Find(byPair_, PairKey(attempt), now)) {
        ++r->failures;
        r->last = now;
    }
    // An address counts the operators it failed for: one operator tried over
    // and over is that operator's delay, and others at the same address
    // (an office behind one router) still log in.
    if (Record* r = Find(byAddress_, attempt.address, now)) {
        if (r->codes.size() < kMaxCodesPerAddress) r->codes.insert(attempt.code);
        r->failures = static_cast<int>(r->codes.size());
        r->last = now;
    }
}

void LoginThrottle::GiveBack(const Attempt& attempt, const Ticket& ticket) {
    if (ticket.trust == Trust::Device) return;
    auto it = budgets_.find(attempt.code);
    if (it == budgets_.end()) return;
    auto& charges = it->second.charges;
    if (auto c = std::find(charges.begin(), charges.end(), ticket.charged); c != charges.end()) charges.erase(c);
}

void LoginThrottle::Succeeded(const Attempt& attempt, const Ticket& ticket) {
    std::lock_guard g(mutex_);
    // Its own records only: failures from other addresses stay (and the
    // address keeps its failures: one good account buys no guesses at others).
    if (ticket.trust == Trust::Device)
        byDevice_.erase(attempt.device);
    else
        byPair_.erase(PairKey(attempt));
    GiveBack(attempt, ticket);
}

void LoginThrottle::Abandoned(const Attempt& attempt, const Ticket& ticket) {
    std::lock_guard g(mutex_);
    GiveBack(attempt, ticket);
}

}  // namespace srv
