#pragma once
#include <atomic>
#include <chrono>
#include <string_view>

#include "net/Message.h"

namespace srv {

// One line per call when the settings ask for it (logCalls): the method,
// who called, the time inside the server and the outcome. Off, it reads no
// clock.
class CallLog {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallLog(bool on) : on_(on) {}
    // On or off from now on (a reload of the settings); safe beside calls.
    void Switch(bool on) { on_.store(on, std::memory_order_relaxed); }
    bool On() const { return on_.load(std::memory_order_relaxed); }
    Clock::time_point Started() const { return On() ? Clock::now() : Clock::time_point(); }
    // `who`: the operator's code, or "-" before the handshake. A call that
    // started before the log was switched on is not written.
    void Finished(Clock::time_point started, std::string_view method, std::string_view who,
                  const net::Response& response) const {
        if (started != Clock::time_point() && On()) Write(started, method, who, response);
    }

private:
    static void Write(Clock::time_point started, std::string_view method, std::string_view who,
                      const net::Response& response);
    std::atomic<bool> on_;
};

}  // namespace srv
