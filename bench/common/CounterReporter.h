#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

namespace bench {

// The console report of Google Benchmark, keeping each run's counters so the
// driver can hold them against its goals after the run.
class CounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The counter of the last run whose name starts with `benchmark` (the
    // mean when repetitions were asked for); nothing when it did not run.
    std::optional<double> Counter(const std::string& benchmark, const std::string& counter) const;

private:
    std::map<std::string, std::map<std::string, double>> counters_;  // by run name
};

}  // namespace bench
