#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace srv {

// Warnings a client can cause at will (refused connections, TLS failures,
// accept errors): one line per key per interval, the next one telling how
// many were left out, so that a flood cannot fill the log.
class ThrottledLog {
public:
    static constexpr std::int64_t kIntervalMs = 10'000;

    void Warning(const std::string& key, const std::string& line);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<std::int64_t, long>> seen_;  // last logged, left out since
};

}  // namespace srv
