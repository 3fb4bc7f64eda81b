#include "LoginThrottle.h"

#include <algorithm>

namespace srv {
namespace {
// Keys kept at most per table; a flood of invented operator codes cannot
// grow memory without bound (its address still counts every failure).
constexpr std::size_t kMaxKeys = 100'000;
constexpr std::size_t kMaxCodesPerAddress = 1'000;
}  // namespace

std::chrono::milliseconds LoginThrottle::DelayAfter(int failures, int free) const {
    if (failures <= free || settings_.delay.count() == 0) return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - free - 1, 30);
    const long long ms = std::min<long long>(settings_.delay.count() << doublings, settings_.maxDelay.count());
    return std::chrono::milliseconds(ms);
}

LoginThrottle::Clock::time_point LoginThrottle::Slot(Table& table, const std::string& key, int free,
                                                     Clock::time_point now, Record** delayed) {
    *delayed = nullptr;
    auto it = table.find(key);
    if (it == table.end()) return now;
    Record& r = it->second;
    if (now - r.last > settings_.window) {
        r.failures = 0;
        r.codes.clear();
    }
    const auto delay = DelayAfter(r.failures, free);
    if (delay.count() == 0) return now;
    *delayed = &r;
    // Attempts for one key queue behind each other, one delay apart.
    return std::max(now, r.nextSlot) + delay;
}

std::optional<LoginThrottle::Clock::time_point> LoginThrottle::Schedule(const std::string& code,
                                                                        const std::string& address,
                                                                        Clock::time_point now) {
    std::lock_guard g(mutex_);
    Record *byCode = nullptr, *byAddress = nullptr;
    const auto at = std::max(Slot(byCode_, code, settings_.freeFailures, now, &byCode),
                             Slot(byAddress_, address, settings_.freeFailuresAddress, now, &byAddress));
    if (at - now > settings_.maxDelay) return std::nullopt;
    for (Record* r : {byCode, byAddress})
        if (r) r->nextSlot = at;
    return at;
}

void LoginThrottle::Forget(Table& table, Clock::time_point now) {
    if (table.size() < kMaxKeys) return;
    for (auto it = table.begin(); it != table.end();)
        it = (now - it->second.last > settings_.window && it->second.nextSlot < now) ? table.erase(it) : std::next(it);
}

LoginThrottle::Record* LoginThrottle::Find(Table& table, const std::string& key, Clock::time_point now) {
    Forget(table, now);
    auto it = table.find(key);
    if (it == table.end()) {
        if (table.size() >= kMaxKeys) return nullptr;
        it = table.emplace(key, Record{}).first;
    }
    Record& r = it->second;
    if (now - r.last > settings_.window) {
        r.failures = 0;
        r.codes.clear();
    }
    r.last = now;
    return &r;
}

void LoginThrottle::Failed(const std::string& code, const std::string& address, Clock::time_point now) {
    std::lock_guard g(mutex_);
    if (Record* r = Find(byCode_, code, now)) ++r->failures;
    // An address counts the operators it failed for: one operator tried over
    // and over is that operator's delay, and others at the same address
    // (an office behind one router) still log in.
    if (Record* r = Find(byAddress_, address, now)) {
        if (r->codes.size() < kMaxCodesPerAddress) r->codes.insert(code);
        r->failures = static_cast<int>(r->codes.size());
    }
}

void LoginThrottle::Succeeded(const std::string& code) {
    std::lock_guard g(mutex_);
    byCode_.erase(code);
}

}  // namespace srv
