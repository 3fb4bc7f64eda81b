#include "CounterReporter.h"

#include <cstdio>

#include "Placement.h"

namespace bench {

void CounterReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // With repetitions, only the mean stands for the benchmark.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
        auto& kept = counters_[run.run_name.str()];
        if (run.run_type == Run::RT_Iteration && kept.count("__mean")) continue;
        kept.clear();
        if (run.run_type == Run::RT_Aggregate) kept["__mean"] = 1;
        for (const auto& [name, value] : run.counters) kept[name] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> CounterReporter::Counter(const std::string& benchmark, const std::string& counter) const {
    // "BM_X/1000" names that run only, not "BM_X/10000" too.
    if (auto exact = counters_.find(benchmark); exact != counters_.end()) {
        auto c = exact->second.find(counter);
        if (c != exact->second.end()) return c->second;
    }
    for (auto it = counters_.rbegin(); it != counters_.rend(); ++it) {
        if (it->first.rfind(benchmark, 0) != 0) continue;
        auto c = it->second.find(counter);
        if (c != it->second.end()) return c->second;
    }
    return std::nullopt;
}

bool RunOnOneCpu(int& argc, char** argv, CounterReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken its own flags out of argv, so whatever is left besides the
    // program name is refused.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    const CpuSet cpus = AllowedCpus();
    PinThisThread({cpus.back()});
    std::printf("# CPU %d\n", cpus.back());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

void CounterAtMost(Goals& goals, const CounterReporter& reporter, const std::string& benchmark,
                   const std::string& counter, const std::string& figure, double most) {
    if (auto v = reporter.Counter(benchmark, counter)) goals.AtMost(figure, *v, most);
    else goals.Missing(figure, benchmark + " did not run");
}

}  // namespace bench
