/*
 * Splits the allowed CPUs between servers and clients, reduces timing samples to a percentile, and
 * opens logged-in connections to a server on this machine.
 */
#include <algorithm>
#include <cmath>

#include "Parts.h"

namespace bench {

bool Place(Context& c) {
    const CpuSet cpus = AllowedCpus();
    if (cpus.size() < 2) return false;
    c.cpuA = cpus[cpus.size() - 1];
    c.cpuB = cpus[cpus.size() - 2];
    // About two thirds go to the servers, capped at eight: 6 CPUs give 6 - 2 = 4 and leave 2 for
    // clients, 16 give 8 and 8.
    const std::size_t serverShare = std::min<std::size_t>(8, cpus.size() - cpus.size() / 3);
    c.serverCpus.assign(cpus.begin(), cpus.begin() + static_cast<long>(serverShare));
    c.clientCpus.assign(cpus.begin() + static_cast<long>(serverShare), cpus.end());
    return true;
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    // At p = 1 the floor equals the size, so the index is held to the last element. Four samples
    // at 0.5 give index 2, the upper middle one.
    const auto at = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1),
                                                               std::floor(p * static_cast<double>(v.size()))));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(at), v.end());
    return v[at];
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

std::unique_ptr<net::TNetConnection> OpenConnection(int port, const net::Session& session) {
    auto c = std::make_unique<net::TNetConnection>(nullptr, "netBench");
    c->SetServerName("REC22000.rdmRenegociacao");
    c->SetSession(session);
    c->SetHost("127.0.0.1");
    c->SetPort(port);
    c->Open();
    return c;
}

}  // namespace bench
