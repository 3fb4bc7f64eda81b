#pragma once
#include <cstdint>
#include <string>

namespace srv {

// What the service manager is told (sd_notify), when it listens
// (NOTIFY_SOCKET); without it every call does nothing.
void NotifyReady(const std::string& status);
void NotifyReloading();
void NotifyStopping();
// From the event loop's tick: WATCHDOG=1 every half of the interval the
// manager asked for (WATCHDOG_USEC), so a loop that stops ticking is noticed.
void NotifyAliveIfDue(std::int64_t nowMs);

}  // namespace srv
