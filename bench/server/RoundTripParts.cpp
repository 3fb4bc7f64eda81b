// The call path without the database and with it, and how it scales.
#include <cstdio>
#include <stdexcept>

#include "Bare.h"
#include "BenchProcess.h"
#include "CallRate.h"
#include "CpuTimes.h"
#include "Parts.h"
#include "net/Message.h"
#include "net/ServerResult.h"

namespace bench {
namespace {

std::size_t FrameSize(const net::Request& r) { return 4 + net::EncodeRequest(r).size(); }
std::size_t FrameSize(const rtl::Variant& result) {
    net::Response r;
    r.id = 1;
    r.result = result;
    return 4 + net::EncodeResponse(r).size();
}

void CallOk(net::TNetConnection& c, const std::string& method, const rtl::VariantArray& args) {
    const net::ServerResult r = net::ParseServerResult(c.AppServer().Call(method, args));
    if (!r.ok) throw std::runtime_error(method + ": " + r.message);
}

// Ping against the bare ping-pong, the client on `clientCpu`, the server and
// the echo on `serverCpu`; medians of interleaved rounds.
double PingPerBare(Context& c, int clientCpu, int serverCpu, const char* label) {
    const std::string db = c.cache->Accounts(10'000);
    ServerProcess server(db, 1, c.cache->Folder() + "/server-rtt.log", {serverCpu});
    const ScopedPin client({clientCpu});
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
    auto conn = OpenConnection(server.Port(), session);
    const rtl::VariantArray args{rtl::Variant(std::string(48, 'x'))};
    const std::size_t request = FrameSize(net::Request{1, "Ping", args});
    const std::size_t response = FrameSize(rtl::Variant(args));
    std::unique_ptr<EchoServer> echo;
    {
        const ScopedPin atServer({serverCpu});
        echo = std::make_unique<EchoServer>(request, response);
    }
    BareClient bare(echo->Port(), request, response);
    for (int i = 0; i < 1000; ++i) {
        conn->AppServer().Call("Ping", args);
        bare.RoundTrip();
    }
    std::vector<double> call, raw;
    const int rounds = c.quick ? 6 : 20, perRound = 1000;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            conn->AppServer().Call("Ping", args);
            call.push_back(Micros(Clock::now() - t));
        }
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            bare.RoundTrip();
            raw.push_back(Micros(Clock::now() - t));
        }
    }
    const double mc = Median(call), mr = Median(raw);
    std::printf("round_trip %s (client CPU %d, server CPU %d): call %.1f us (p99 %.1f), bare ping-pong %.1f us "
                "(p99 %.1f), %zu/%zu bytes\n",
                label, clientCpu, serverCpu, mc, Percentile(call, 0.99), mr, Percentile(raw, 0.99), request,
                response);
    return mc / mr;
}

// Each caller's place in the keys, a cache line each: no caller slows another.
struct Cursor {
    alignas(64) std::size_t at;
};
std::vector<Cursor> Cursors(std::size_t callers) {
    std::vector<Cursor> next(callers);
    for (std::size_t i = 0; i < callers; ++i) next[i].at = i * 61;
    return next;
}

// Calls (or runs) per second had the host taken none of the CPUs' time for
// other guests (steal): what the CPUs' threads did on the time they got.
double OnTimeGiven(double rate, const CpuShare& cpus) { return rate / cpus.Given(); }

// For reference: GetContasRenegociacao's queries straight through sqlite3,
// without server or network, by 1 and by 8 threads on `cpus` in windows
// taking turns (medians): how far the machine itself scales them.
struct BareScaling {
    double one, eight;  // queries' runs per second
    CpuShare oneCpus, eightCpus;  // the CPUs over each thread count's windows
};
BareScaling BareQueriesScaling(const std::string& db, const std::vector<RenegKey>& keys, const CpuSet& cpus,
                               int rounds, double seconds) {
    std::vector<std::unique_ptr<BareContasQueries>> bare;
    for (int i = 0; i < 8; ++i) bare.push_back(std::make_unique<BareContasQueries>(db));
    std::vector<Cursor> next = Cursors(bare.size());
    std::vector<double> one, eight;
    CpuShare oneCpus, eightCpus;
    const ScopedPin onCpus(cpus);
    for (int r = 0; r < rounds; ++r)
        for (int threads : {1, 8}) {
            long failures = 0;
            const CpuTimes before = CpuTimes::Now();
            (threads == 1 ? one : eight).push_back(CallRate(threads, seconds, [&](int i) {
                const auto at = static_cast<std::size_t>(i);
                bare[at]->Run(keys[next[at].at++ % keys.size()]);
                return true;
            }, failures));
            (threads == 1 ? oneCpus : eightCpus).Add(before, CpuTimes::Now(), cpus);
        }
    return {Median(one), Median(eight), oneCpus, eightCpus};
}

}  // namespace

void RoundTrip(Context& c) {
    c.goals.AtMost("round_trip one_cpu call_per_bare", PingPerBare(c, c.cpuA, c.cpuA, "one CPU"), 1.2);
    c.goals.AtMost("round_trip two_cpus call_per_bare", PingPerBare(c, c.cpuA, c.cpuB, "two CPUs"), 1.1);
}

void ContasEndToEnd(Context& c) {
    const std::string db = c.cache->Accounts(1'000'000);
    const std::vector<RenegKey> keys = SampleKeys(db, 2000);
    ServerProcess server(db, 1, c.cache->Folder() + "/server-contas.log", {c.cpuB});
    const ScopedPin client({c.cpuA});
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
    auto conn = OpenConnection(server.Port(), session);
    BareContasQueries queries(db);
    std::size_t requestBytes = 0, responseBytes = 0, rows = 0;
    for (const RenegKey& k : keys) {  // warms both sides' caches with every key once
        const rtl::VariantArray args{k.client, k.seq, k.branch, k.entry};
        const rtl::Variant result = conn->AppServer().Call("GetContasRenegociacao", args);
        requestBytes += FrameSize(net::Request{1, "GetContasRenegociacao", args});
        responseBytes += FrameSize(result);
        rows += queries.Run(k);
    }
    const std::size_t req = requestBytes / keys.size(), resp = responseBytes / keys.size();
    std::unique_ptr<EchoServer> echo;
    {
        const ScopedPin atServer({c.cpuB});
        echo = std::make_unique<EchoServer>(req, resp);
    }
    BareClient bare(echo->Port(), req, resp);
    // The three measurements take turns on the same key, so load on the
    // machine falls on all of them alike.
    std::vector<double> e2e, query, rtt;
    const int calls = c.quick ? 2000 : 6000;
    for (int i = 0; i < calls; ++i) {
        const RenegKey& k = keys[static_cast<std::size_t>(i) % keys.size()];
        auto t = Clock::now();
        CallOk(*conn, "GetContasRenegociacao", {k.client, k.seq, k.branch, k.entry});
        e2e.push_back(Micros(Clock::now() - t));
        t = Clock::now();
        queries.Run(k);
        query.push_back(Micros(Clock::now() - t));
        t = Clock::now();
        bare.RoundTrip();
        rtt.push_back(Micros(Clock::now() - t));
    }
    const double me = Median(e2e), mq = Median(query), mr = Median(rtt);
    std::printf("get_contas (1M accounts, client CPU %d, server CPU %d): end to end %.1f us; bare round trip %.1f us "
                "(%zu/%zu bytes) + bare queries %.1f us (%.1f rows)\n",
                c.cpuA, c.cpuB, me, mr, req, resp, mq, static_cast<double>(rows) / static_cast<double>(keys.size()));
    c.goals.AtMost("get_contas e2e_per_bare", me / (mr + mq), 1.5);
}

void Throughput(Context& c) {
    const std::string db = c.cache->Accounts(1'000'000);
    const std::vector<RenegKey> keys = SampleKeys(db, 4000);
    constexpr int kClients = 64;
    const std::vector<int> workerCounts{1, 4, 8};
    // Every server up at once, their windows taking turns: a change in the
    // machine's load falls on every worker count alike.
    struct Served {
        int workers;
        std::unique_ptr<ServerProcess> server;
        std::vector<std::unique_ptr<net::TNetConnection>> conns;
        std::vector<double> rates;
        long failures = 0;
        CpuShare serverCpus, clientCpus;  // over its windows
    };
    std::vector<Served> servers;
    for (int workers : workerCounts) {
        Served s{workers, std::make_unique<ServerProcess>(db, workers, c.cache->Folder() + "/server-tput-" +
                                                                      std::to_string(workers) + ".log",
                                                          c.serverCpus),
                 {}, {}, 0, {}, {}};
        servers.push_back(std::move(s));
    }
    const ScopedPin client(c.clientCpus);
    for (Served& s : servers) {
        const net::Session session = net::Login("127.0.0.1", s.server->Port(), "admin", c.cache->Password());
        for (int i = 0; i < kClients; ++i) s.conns.push_back(OpenConnection(s.server->Port(), session));
    }
    std::vector<Cursor> next = Cursors(kClients);
    const int rounds = c.quick ? 3 : 7;
    const double seconds = c.quick ? 0.3 : 0.5;
    for (int r = 0; r < rounds; ++r)
        for (Served& s : servers) {
            long failures = 0;
            const CpuTimes before = CpuTimes::Now();
            s.rates.push_back(CallRate(kClients, seconds, [&](int i) {
                const auto at = static_cast<std::size_t>(i);
                const RenegKey& k = keys[next[at].at++ % keys.size()];
                CallOk(*s.conns[at], "GetContasRenegociacao", {k.client, k.seq, k.branch, k.entry});
                return true;
            }, failures));
            const CpuTimes after = CpuTimes::Now();
            s.serverCpus.Add(before, after, c.serverCpus);
            s.clientCpus.Add(before, after, c.clientCpus);
            s.failures += failures;
        }
    // After the servers' windows, so as not to touch them.
    const BareScaling reference = BareQueriesScaling(db, keys, c.serverCpus, rounds, seconds);
    const double base = Median(servers.front().rates);
    // The host may take part of the server CPUs' time for other guests
    // (steal), more of it the more CPUs are busy: the ratio the goal holds
    // is taken on the time it gave, so that it measures the server.
    const double givenBase = OnTimeGiven(base, servers.front().serverCpus);
    auto perGivenBase = [&](const Served& s) { return OnTimeGiven(Median(s.rates), s.serverCpus) / givenBase; };
    for (Served& s : servers) {
        const double rate = Median(s.rates);
        // Busy shares tell a server short of work (idle workers) from
        // clients short of CPU, and steal the host's own load.
        std::printf("throughput: %d clients on CPUs %s, %d workers on CPUs %s: %.0f calls/s (median of %d), "
                    "%.2fx 1 worker, %.2fx on the CPU time given%s; server CPUs %.0f%% busy, %.0f%% stolen; "
                    "client CPUs %.0f%% busy, %.0f%% stolen\n",
                    kClients, Describe(c.clientCpus).c_str(), s.workers, Describe(c.serverCpus).c_str(), rate, rounds,
                    rate / base, perGivenBase(s),
                    s.failures ? (" (" + std::to_string(s.failures) + " failed)").c_str() : "",
                    100 * s.serverCpus.Busy(), 100 * s.serverCpus.Steal(), 100 * s.clientCpus.Busy(),
                    100 * s.clientCpus.Steal());
        if (s.failures) c.goals.Missing("throughput " + std::to_string(s.workers) + " workers", "calls failed");
    }
    std::printf("throughput reference: the bare queries on CPUs %s, 8 threads %.0f/s over 1 thread %.0f/s: %.2fx, "
                "%.2fx on the CPU time given; with 8 threads the CPUs %.0f%% busy, %.0f%% stolen\n",
                Describe(c.serverCpus).c_str(), reference.eight, reference.one, reference.eight / reference.one,
                OnTimeGiven(reference.eight, reference.eightCpus) / OnTimeGiven(reference.one, reference.oneCpus),
                100 * reference.eightCpus.Busy(), 100 * reference.eightCpus.Steal());
    std::fflush(stdout);
    c.goals.AtLeast("throughput 8_workers_per_1 on_cpu_time_given", perGivenBase(servers.back()), 7.0);
}

}  // namespace bench
