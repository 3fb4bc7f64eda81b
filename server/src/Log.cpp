#include "Log.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "rtl/Utf8.h"

namespace srv {
namespace {

// Standard error is the journal when JOURNAL_STREAM names its device and
// inode: then each line starts with its syslog priority ("<3>"), which the
// journal takes for the line's, and the journal stamps the time itself.
bool ToJournal() {
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        struct stat st {};
        if (!stream || ::fstat(2, &st) != 0) return false;
        unsigned long long device = 0, inode = 0;
        if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
        return device == static_cast<unsigned long long>(st.st_dev) && inode == static_cast<unsigned long long>(st.st_ino);
    }();
    return journal;
}

void Write(int priority, const char* level, const std::string& line) {
    // Lines carry operator codes, method names and peers' texts: escaped
    // here, once for every caller, so none of them can forge a line.
    const std::string safe = rtl::EscapeForLog(line);
    static std::mutex m;
    if (ToJournal()) {
        std::lock_guard g(m);
        std::fprintf(stderr, "<%d>%s %s\n", priority, level, safe.c_str());
        return;
    }
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::lock_guard g(m);
    std::fprintf(stderr, "%s.%03dZ %s %s\n", stamp, static_cast<int>(ms), level, safe.c_str());
}

}  // namespace

void LogInfo(const std::string& line) { Write(6, "INFO", line); }
void LogWarning(const std::string& line) { Write(4, "WARN", line); }
void LogError(const std::string& line) { Write(3, "ERROR", line); }

}  // namespace srv
