#include "net/ServerChoice.h"

#include <atomic>
#include <mutex>
#include <random>

namespace net {
namespace {

std::atomic<ServerOrder> order{ServerOrder::Random};

std::mutex& InUseLock() {
    static std::mutex m;
    return m;
}
ServerInUse& Last() {
    static ServerInUse last;
    return last;
}
std::function<void(const ServerInUse&)>& Listener() {
    static std::function<void(const ServerInUse&)> listener;
    return listener;
}

}  // namespace

void SetServerOrder(ServerOrder o) { order.store(o); }

std::size_t FirstServer(std::size_t count) {
    if (count <= 1 || order.load() == ServerOrder::Listed) return 0;
    thread_local std::mt19937 pick{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(pick);
}

void SetServerInUseListener(std::function<void(const ServerInUse&)> listener) {
    std::lock_guard g(InUseLock());
    Listener() = std::move(listener);
}

ServerInUse LastServerInUse() {
    std::lock_guard g(InUseLock());
    return Last();
}

void TellServerInUse(const ServerInUse& inUse) {
    std::function<void(const ServerInUse&)> listener;
    {
        std::lock_guard g(InUseLock());
        Last() = inUse;
        listener = Listener();
    }
    if (listener) listener(inUse);
}

}  // namespace net
