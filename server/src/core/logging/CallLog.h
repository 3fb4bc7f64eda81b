#pragma once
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
    Clock::time_point Started() const { return on_ ? Clock::now() : Clock::time_point(); }
    // `who`: the operator's code, or "-" before the handshake.
    void Finished(Clock::time_point started, std::string_view method, std::string_view who,
                  const net::Response& response) const {
        if (on_) Write(started, method, who, response);
    }

private:
    static void Write(Clock::time_point started, std::string_view method, std::string_view who,
                      const net::Response& response);
    bool on_;
};

}  // namespace srv
