#pragma once
#include <chrono>
#include <cstdint>

namespace srv {

// Milliseconds on the steady clock: deadlines and time-outs, never dates.
inline std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace srv
