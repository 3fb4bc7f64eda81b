/*
 * Picks where in a server list to start and remembers the last server reported in use, passing
 * each report on to a single listener.
 */
#include "net/ServerChoice.h"

#include <atomic>
#include <mutex>
#include <random>

namespace net {
namespace {

std::atomic<ServerOrder> order{ServerOrder::Random};

// Used once main has started only.
std::mutex inUseLock;
ServerInUse last;
std::function<void(const ServerInUse&)> listener;

}  // namespace

void SetServerOrder(ServerOrder o) { order.store(o); }

std::size_t FirstServer(std::size_t count) {
    if (count <= 1 || order.load() == ServerOrder::Listed) return 0;
    // One generator per thread, so drawing needs no lock; three servers give 0, 1 or 2.
    thread_local std::mt19937 pick{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(pick);
}

void SetServerInUseListener(std::function<void(const ServerInUse&)> told) {
    std::lock_guard g(inUseLock);
    listener = std::move(told);
}

ServerInUse LastServerInUse() {
    std::lock_guard g(inUseLock);
    return last;
}

void TellServerInUse(const ServerInUse& inUse) {
    std::function<void(const ServerInUse&)> tell;
    {
        std::lock_guard g(inUseLock);
        last = inUse;
        // Copied so the listener runs after the lock is released and may call LastServerInUse
        // without deadlock.
        tell = listener;
    }
    if (tell) tell(inUse);
}

}  // namespace net
