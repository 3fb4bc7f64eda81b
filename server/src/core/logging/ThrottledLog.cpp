/*
 * Writes a key's first warning at once, then counts repeats until the interval has passed, with
 * one mutex over all keys.
 */
#include "core/logging/ThrottledLog.h"

#include "Log.h"
#include "core/NowMs.h"

namespace srv {

void ThrottledLog::Warning(const std::string& key, const std::string& line) {
    const std::int64_t now = NowMs();
    std::lock_guard g(mutex_);
    // A new key starts at {0, 0}, and the zero lets it through. Logged at 5,000 ms, a repeat at
    // 14,999 is counted and one at 15,000 is written.
    auto& [last, suppressed] = seen_[key];
    if (last != 0 && now - last < kIntervalMs) {
        ++suppressed;
        return;
    }
    LogWarning(suppressed ? line + " (mais " + std::to_string(suppressed) + " ocorrências omitidas)" : line);
    last = now;
    suppressed = 0;
}

}  // namespace srv
