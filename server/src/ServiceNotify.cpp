/*
 * Sends start, reload, stop and watchdog messages to systemd; the watchdog message is rate-limited
 * through one atomic timestamp shared by all callers.
 */
#include "ServiceNotify.h"

#include <systemd/sd-daemon.h>
#include <time.h>

#include <atomic>

namespace srv {
namespace {

// Half the watchdog's interval in ms; 0 when there is no watchdog.
std::int64_t AliveEveryMs() {
    // Worked out once, on the first call, then fixed for the life of the process.
    static const std::int64_t every = [] {
        std::uint64_t usec = 0;
        if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::int64_t{0};
        // Microseconds to milliseconds, halved: 30,000,000 gives 15,000. Tiny intervals become 1,
        // because 0 means no watchdog.
        const auto half = static_cast<std::int64_t>(usec / 2000);
        return half > 0 ? half : std::int64_t{1};
    }();
    return every;
}

std::atomic<std::int64_t> lastAliveMs{0};

}  // namespace

void NotifyReady(const std::string& status) { sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str()); }

void NotifyReloading() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long usec =
        static_cast<unsigned long long>(now.tv_sec) * 1'000'000ULL + static_cast<unsigned long long>(now.tv_nsec) / 1000;
    sd_notifyf(0, "RELOADING=1\nMONOTONIC_USEC=%llu", usec);
}

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

void NotifyAliveIfDue(std::int64_t nowMs) {
    const std::int64_t every = AliveEveryMs();
    if (every == 0) return;
    std::int64_t last = lastAliveMs.load(std::memory_order_relaxed);
    // When several threads find it due together, the exchange lets one through and the others
    // return without sending.
    if (nowMs - last < every || !lastAliveMs.compare_exchange_strong(last, nowMs)) return;
    sd_notify(0, "WATCHDOG=1");
}

}  // namespace srv
