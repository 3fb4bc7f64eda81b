/*
 * Starts the server on chosen CPUs and reads call times back from its log. The pinning base is
 * listed first, so the calling thread is already pinned when the second base starts the child,
 * which inherits those CPUs.
 */
#include "BenchProcess.h"

#include <cstdlib>

namespace bench {

ServerProcess::ServerProcess(const std::string& dbPath, int workers, const std::string& logPath, const CpuSet& cpus,
                             bool logCalls)
    : PinnedStart(cpus),
      support::ServerProcess({"--workers", std::to_string(workers), "--log-calls",
                              logCalls || std::getenv("REC_BENCH_LOG_CALLS") ? "1" : "0"},
          {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + dbPath}, logPath) {
    pin.reset();  // the calling thread goes back to its own CPUs
}

std::vector<double> LoggedCallMicros(const std::string& log, const std::string& method) {
    // "chamada METHOD de OPERATOR em N us: ok"
    std::vector<double> out;
    const std::string mark = "chamada " + method + " de ";
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The search stays inside this one line, so a call that failed or was cut off is skipped;
        // " em 850 us: ok" yields 850.
        const std::size_t em = line.find(" em ");
        if (em != std::string::npos && line.find(" us: ok", em) != std::string::npos)
            out.push_back(std::strtod(line.c_str() + em + 4, nullptr));
    }
    return out;
}

}  // namespace bench
