#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

#include "Goals.h"

namespace bench {

// The console report of Google Benchmark, keeping each run's counters so the
// driver can hold them against its goals after the run.
class CounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The counter of the run named `benchmark` ("BM_X/1000" for an argument),
    // else of the last whose name starts with it (the mean when repetitions
    // were asked for); nothing when it did not run.
    std::optional<double> Counter(const std::string& benchmark, const std::string& counter) const;

private:
    std::map<std::string, std::map<std::string, double>> counters_;  // by run name
};

// Runs the registered benchmarks on this thread, pinned to the last CPU the
// process may use, so both sides of each ratio run on the same CPU; false
// (nothing run) on an argument it does not know.
bool RunOnOneCpu(int& argc, char** argv, CounterReporter& reporter);

// `counter` of `benchmark` against `most`, as `figure`; a miss when it did
// not run.
void CounterAtMost(Goals& goals, const CounterReporter& reporter, const std::string& benchmark,
                   const std::string& counter, const std::string& figure, double most);

}  // namespace bench
