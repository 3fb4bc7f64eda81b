#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Placement.h"
#include "support/ServerProcess.h"

namespace bench {

// Holds the calling thread on some CPUs while a child process starts, so
// the child (and every thread it starts) runs on them.
struct PinnedStart {
    explicit PinnedStart(const CpuSet& cpus) : pin(std::make_unique<ScopedPin>(cpus)) {}
    std::unique_ptr<ScopedPin> pin;
};

// rec-server on 127.0.0.1, port 0, over an SQLite database, with `workers`
// workers, on `cpus`; its log in `logPath`, with a line per call when
// `logCalls` or REC_BENCH_LOG_CALLS.
class ServerProcess : private PinnedStart, public support::ServerProcess {
public:
    ServerProcess(const std::string& dbPath, int workers, const std::string& logPath, const CpuSet& cpus,
                  bool logCalls = false);
};

// The times inside the server of the calls of `method` its log lists
// (--log-calls), in microseconds.
std::vector<double> LoggedCallMicros(const std::string& log, const std::string& method);

}  // namespace bench
