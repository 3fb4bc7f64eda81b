#pragma once
#include <string>
#include <vector>

namespace bench {

// CPU placement of a benchmark's processes and threads. Children inherit the
// mask of the thread that starts them, so a server is placed by pinning the
// calling thread around its start (ScopedPin).
using CpuSet = std::vector<int>;

CpuSet AllowedCpus();                            // the CPUs this process may run on
void PinThisThread(const CpuSet& cpus);          // throws std::runtime_error
std::string Describe(const CpuSet& cpus);        // "3" or "0-7" or "1,4"

// Pins the calling thread to `cpus` for its lifetime and restores the mask after.
class ScopedPin {
public:
    explicit ScopedPin(const CpuSet& cpus);
    ~ScopedPin();
    ScopedPin(const ScopedPin&) = delete;
    ScopedPin& operator=(const ScopedPin&) = delete;

private:
    CpuSet previous_;
};

}  // namespace bench
