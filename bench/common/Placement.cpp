/*
 * Reads and sets the CPU mask of the calling thread, with CPU sets held as plain lists of numbers.
 * ScopedPin saves the mask, narrows it, and puts it back at the end of its scope.
 */
#include "Placement.h"

#include <sched.h>

#include <stdexcept>

namespace bench {

CpuSet AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_getaffinity falhou");
    CpuSet cpus;
    // The list comes out ascending, which lets callers take back() as the highest CPU and lets
    // Describe join neighbours.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

void PinThisThread(const CpuSet& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("sched_setaffinity falhou para as CPUs " + Describe(cpus));
}

std::string Describe(const CpuSet& cpus) {
    std::string out;
    // Each pass takes one stretch of consecutive numbers, so {0,1,2,5} gives "0-2,5". An empty set
    // gives an empty string.
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(cpus[i]);
        if (j > i) out += "-" + std::to_string(cpus[j]);
        i = j + 1;
    }
    return out;
}

ScopedPin::ScopedPin(const CpuSet& cpus) : previous_(AllowedCpus()) { PinThisThread(cpus); }
ScopedPin::~ScopedPin() { PinThisThread(previous_); }

}  // namespace bench
