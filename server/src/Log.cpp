#include "Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "rtl/Utf8.h"

namespace srv {
namespace {
void Write(const char* level, const std::string& line) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    // Lines carry operator codes, method names and peers' texts: escaped
    // here, once for every caller, so none of them can forge a line.
    const std::string safe = rtl::EscapeForLog(line);
    static std::mutex m;
    std::lock_guard g(m);
    std::fprintf(stderr, "%s.%03dZ %s %s\n", stamp, static_cast<int>(ms), level, safe.c_str());
}
}  // namespace

void LogInfo(const std::string& line) { Write("INFO", line); }
void LogWarning(const std::string& line) { Write("WARN", line); }
void LogError(const std::string& line) { Write("ERROR", line); }

}  // namespace srv
