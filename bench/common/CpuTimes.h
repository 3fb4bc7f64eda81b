#pragma once
// How busy CPUs were over a stretch, from the kernel's per-CPU counters: what
// a throughput figure was up against (idle workers, saturated clients, time
// the host took for others).
#include <cstdint>
#include <vector>

#include "Placement.h"

namespace bench {

// The counters of every CPU at one moment (/proc/stat, in clock ticks).
struct CpuTimes {
    struct Cpu {
        std::uint64_t busy = 0;   // user, nice, system, irq, softirq
        std::uint64_t steal = 0;  // taken by the host for others
        std::uint64_t total = 0;  // the above, idle and iowait
    };
    std::vector<Cpu> cpus;  // by CPU number; missing CPUs stay zero

    static CpuTimes Now();
};

// What `cpus` did between two readings, summed over a run of windows.
struct CpuShare {
    std::uint64_t busy = 0, steal = 0, total = 0;
    void Add(const CpuTimes& before, const CpuTimes& after, const CpuSet& cpus);
    double Busy() const { return total ? static_cast<double>(busy) / static_cast<double>(total) : 0; }
    double Steal() const { return total ? static_cast<double>(steal) / static_cast<double>(total) : 0; }
    // Of the time the CPUs' threads wanted, the share the host gave them.
    double Given() const { return busy + steal ? static_cast<double>(busy) / static_cast<double>(busy + steal) : 1; }
};

// CPU time (user and system, seconds) a process and all its threads have
// used so far; and this process's own.
double ProcessCpuSeconds(int pid);
double OwnCpuSeconds();

}  // namespace bench
