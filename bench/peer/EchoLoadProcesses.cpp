#include "EchoLoadProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "CpuTimes.h"
#include "GrpcEcho.h"

namespace benchpeer {
namespace {

const std::string kPayload(48, 'x');

std::vector<int> PortsOf(const std::string& list) {
    std::vector<int> ports;
    std::stringstream in(list);
    for (std::string p; std::getline(in, p, ',');) ports.push_back(std::atoi(p.c_str()));
    return ports;
}

}  // namespace

Clock::time_point Schedule::At(int round, int server, bool peer) const {
    const int index = 2 * (round * servers + server) + (peer ? 1 : 0);
    return start + Seconds(slot * index);
}

int RunEchoLoadChild(int argc, char** argv) {
    // --echo-load CLIENTS PORTS ROUNDS START_NS SLOT WINDOW
    if (argc != 8) return 2;
    const int clients = std::atoi(argv[2]);
    const std::vector<int> ports = PortsOf(argv[3]);
    Schedule s;
    s.rounds = std::atoi(argv[4]);
    s.start = Clock::time_point(std::chrono::nanoseconds(std::atoll(argv[5])));
    s.slot = std::atof(argv[6]);
    s.window = std::atof(argv[7]);
    s.servers = static_cast<int>(ports.size());
    std::vector<std::unique_ptr<EchoLoad>> loads;
    for (int port : ports) loads.push_back(std::make_unique<EchoLoad>(port, clients, kPayload));
    std::printf("%s\n", Clock::now() < s.start ? "ready" : "late");
    std::fflush(stdout);
    std::vector<std::map<long, long>> micros(ports.size());
    for (int r = 0; r < s.rounds; ++r)
        for (int i = 0; i < s.servers; ++i) {
            std::this_thread::sleep_until(s.At(r, i, true));
            const double cpu = bench::OwnCpuSeconds();
            const EchoLoad::Window w = loads[static_cast<std::size_t>(i)]->Run(s.window);
            for (double us : w.micros) ++micros[static_cast<std::size_t>(i)][static_cast<long>(us)];
            std::printf("window %d %d %ld %ld %.6f %.6f\n", r, i, w.calls, w.failures, w.seconds,
                        bench::OwnCpuSeconds() - cpu);
            std::fflush(stdout);
        }
    for (std::size_t i = 0; i < micros.size(); ++i)
        for (const auto& [us, n] : micros[i]) std::printf("hist %zu %ld %ld\n", i, us, n);
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

EchoLoadProcesses::EchoLoadProcesses(const std::string& self, const std::vector<int>& ports, int clients,
                                     int processes, const Schedule& schedule, const bench::CpuSet& cpus)
    : schedule_(schedule), servers_(ports.size()) {
    std::string list;
    for (int p : ports) list += (list.empty() ? "" : ",") + std::to_string(p);
    const bench::ScopedPin pin(cpus);
    for (int i = 0; i < processes; ++i) {
        const int share = clients * (i + 1) / processes - clients * i / processes;
        children_.push_back(std::make_unique<support::ChildProcess>(
            self,
            std::vector<std::string>{"--echo-load", std::to_string(share), list, std::to_string(schedule.rounds),
                                     std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                        schedule.start.time_since_epoch())
                                                        .count()),
                                     std::to_string(schedule.slot), std::to_string(schedule.window)}));
    }
}

bool EchoLoadProcesses::Ready(std::string& why) {
    for (auto& child : children_) {
        const auto line = child->ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            schedule_.start - Clock::now() + std::chrono::seconds(1)));
        if (!line || *line != "ready") {
            why = line ? "um processo cliente do gRPC conectou tarde demais" : "um processo cliente do gRPC não respondeu";
            return false;
        }
    }
    return true;
}

double EchoLoadProcesses::Figures::Percentile(double p) const {
    long total = 0;
    for (const auto& [us, n] : micros) total += n;
    const auto at = static_cast<long>(p * static_cast<double>(total));
    long seen = 0;
    for (const auto& [us, n] : micros)
        if ((seen += n) > at) return static_cast<double>(us);
    return micros.empty() ? 0 : static_cast<double>(micros.rbegin()->first);
}

std::vector<EchoLoadProcesses::Figures> EchoLoadProcesses::Collect() {
    std::vector<Figures> out(servers_);
    // Per round and server: the calls of every process, and the longest window.
    std::vector<std::vector<std::pair<long, double>>> windows(
        servers_, std::vector<std::pair<long, double>>(static_cast<std::size_t>(schedule_.rounds)));
    for (auto& child : children_)
        while (auto line = child->ReadLine(std::chrono::seconds(60))) {
            int r = 0, s = 0;
            long calls = 0, failures = 0, us = 0, n = 0;
            double seconds = 0, cpu = 0;
            if (std::sscanf(line->c_str(), "window %d %d %ld %ld %lf %lf", &r, &s, &calls, &failures, &seconds, &cpu) ==
                6) {
                auto& w = windows[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
                w.first += calls - failures;
                w.second = std::max(w.second, seconds);
                Figures& f = out[static_cast<std::size_t>(s)];
                f.calls += calls;
                f.failures += failures;
                f.clientCpu += cpu;
            } else if (std::sscanf(line->c_str(), "hist %d %ld %ld", &s, &us, &n) == 3) {
                out[static_cast<std::size_t>(s)].micros[us] += n;
            } else if (*line == "done") {
                break;
            }
        }
    for (std::size_t s = 0; s < servers_; ++s)
        for (const auto& [calls, seconds] : windows[s])
            out[s].rates.push_back(seconds > 0 ? static_cast<double>(calls) / seconds : 0);
    return out;
}

}  // namespace benchpeer
