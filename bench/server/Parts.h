#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Goals.h"
#include "Placement.h"
#include "SeedCache.h"
#include "net/NetConnection.h"
#include "net/Session.h"

namespace bench {

// What every part of the server benchmark shares: where the programs and the
// kept databases are, the CPUs it places things on, and the goals it checks.
struct Context {
    std::string binDir;
    std::string self;  // this program, for the client-memory probe
    std::unique_ptr<SeedCache> cache;
    bool quick = false;
    Goals goals;
    // One CPU, and another, for the round trips; the server's workers and the
    // client threads of the throughput part on disjoint sets.
    int cpuA = 0, cpuB = 0;
    CpuSet serverCpus, clientCpus;
};

// Fills the CPUs of `c` from those this process may run on: the last two
// for the round trips; up to eight for the servers of the throughput parts
// and the rest for their client threads. False with fewer than two CPUs.
bool Place(Context& c);

using Clock = std::chrono::steady_clock;
double Micros(Clock::duration d);
double Median(std::vector<double> v);
double Percentile(std::vector<double> v, double p);  // p in [0, 1]

std::unique_ptr<net::TNetConnection> OpenConnection(int port, const net::Session& session);

void RoundTrip(Context& c);       // a call vs a bare ping-pong, on one CPU and on two
void TlsRoundTrips(Context& c);   // a call over TLS vs over plain TCP, on one CPU and on two
void HelloReconnect(Context& c);  // connect + Hello + close vs a bare reconnect; the database writes they make
void ContasEndToEnd(Context& c);  // GetContasRenegociacao vs bare round trip + bare queries
void Throughput(Context& c);      // 64 clients, 1 / 4 / 8 workers
void HistorySizes(Context& c);    // GetRenegociacao of 200 / 1k / 10k rows: warm, 10k -> 4M accounts; first on 4M
void WarmHistory(Context& c);     // the warm part
void FullList(Context& c);        // the whole company history on 4M accounts, call to loaded data set
void ClientMemory(Context& c);    // client heap after loads of that list, in a process of its own

// The client side of ClientMemory, run as `bench_server --client-memory-probe PORT PASSWORD_FILE`.
int ClientMemoryProbe(int port, const std::string& passwordFile);

}  // namespace bench
