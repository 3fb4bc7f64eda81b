#include "BenchProcess.h"

#include <cstdlib>

namespace bench {

ServerProcess::ServerProcess(const std::string& dbPath, int workers, const std::string& logPath, const CpuSet& cpus)
    : PinnedStart(cpus),
      support::ServerProcess(
          {"--workers", std::to_string(workers), "--log-calls", std::getenv("REC_BENCH_LOG_CALLS") ? "1" : "0"},
          {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + dbPath}, logPath) {
    pin.reset();  // the calling thread goes back to its own CPUs
}

}  // namespace bench
