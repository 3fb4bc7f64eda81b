#pragma once
// The gRPC side of the throughput part in client processes of their own
// (gRPC's callback API in each), so that gRPC's client threads are not
// what limits its figure. The windows run at times fixed beforehand, taking
// turns with those of the parent's rec-server load; the steady clock is the
// same in every process.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Placement.h"
#include "support/ChildProcess.h"

namespace benchpeer {

using Clock = std::chrono::steady_clock;

// Windows of `window` seconds every `slot` seconds from `start`: for each
// round, for each server, rec-server's window then gRPC's.
struct Schedule {
    Clock::time_point start;
    double slot = 0, window = 0;
    int rounds = 0, servers = 0;
    Clock::time_point At(int round, int server, bool peer) const;
    Clock::time_point End() const { return At(rounds - 1, servers - 1, true) + Seconds(slot); }
    static Clock::duration Seconds(double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }
};

// In a client process: `clients` connections to each of `ports`, calling
// in the gRPC windows of `schedule`; prints what each window did and, at
// the end, the calls' times. Returns the exit status.
int RunEchoLoadChild(int argc, char** argv);

class EchoLoadProcesses {
public:
    // `clients` connections to each port in all, shared among `processes`
    // started on `cpus`.
    EchoLoadProcesses(const std::string& self, const std::vector<int>& ports, int clients, int processes,
                      const Schedule& schedule, const bench::CpuSet& cpus);
    // Waits until every process has connected; false when one was too late
    // for the first window or failed.
    bool Ready(std::string& why);
    // After the last window: what each server's windows did.
    struct Figures {
        std::vector<double> rates;  // calls per second of each round's window
        long calls = 0, failures = 0;
        double clientCpu = 0;  // seconds, over the windows
        std::map<long, long> micros;  // calls by whole microseconds
        double Percentile(double p) const;
    };
    std::vector<Figures> Collect();
    int Processes() const { return static_cast<int>(children_.size()); }

private:
    std::vector<std::unique_ptr<support::ChildProcess>> children_;
    Schedule schedule_;
    std::size_t servers_;
};

}  // namespace benchpeer
