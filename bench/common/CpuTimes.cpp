/*
 * Turns the kernel's CPU counters into numbers that two readings can subtract. Now takes a
 * snapshot of the machine; a caller takes one before and one after a stretch, and Add sums the
 * differences over the chosen CPUs. The two process functions return running totals in seconds. A
 * /proc file that cannot be opened gives empty or zero values, not an exception.
 */
#include "CpuTimes.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

CpuTimes CpuTimes::Now() {
    CpuTimes t;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return t;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned cpu = 0;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        // "cpu3 ..." only: the first line sums every CPU.
        if (std::strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
        if (std::sscanf(line + 3, "%u %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9)
            continue;
        // Indexed by the number read, since numbers may have gaps: cpu5 after cpu3 grows the
        // vector to 6 and leaves slot 4 zero.
        if (cpu >= t.cpus.size()) t.cpus.resize(cpu + 1);
        Cpu& c = t.cpus[cpu];
        c.busy = user + nice + system + irq + softirq;
        c.steal = steal;
        c.total = c.busy + c.steal + idle + iowait;
    }
    std::fclose(f);
    return t;
}

void CpuShare::Add(const CpuTimes& before, const CpuTimes& after, const CpuSet& cpus) {
    for (int cpu : cpus) {
        const auto at = static_cast<std::size_t>(cpu);
        // A negative number becomes a huge index in the cast and is skipped here too.
        if (at >= before.cpus.size() || at >= after.cpus.size()) continue;
        const CpuTimes::Cpu &b = before.cpus[at], &a = after.cpus[at];
        busy += a.busy - b.busy;
        steal += a.steal - b.steal;
        total += a.total - b.total;
    }
}

double ProcessCpuSeconds(int pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The name, field 2, may hold spaces: count the fields after its ')'.
    const char* after = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long utime = 0, stime = 0;
    // Skipping ") " lands on field 3; eleven fields are passed over, so 14 and 15 are read.
    if (!after || std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double OwnCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace bench
