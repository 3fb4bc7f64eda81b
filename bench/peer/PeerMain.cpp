// A unary gRPC echo beside a rec-server call of the same payload (Ping with
// a 48-byte text, answered without the database), in one run and the same
// placement, gRPC through its callback API: latency median and p99 of one
// client (client and servers on different CPUs), and the calls per second
// and p99 of 64 connections, one call in flight on each, against servers of
// 1, 4 and 8 workers (servers and clients on disjoint CPUs), the windows of
// the two taking turns. rec-server's clients are the event-driven load
// generator; gRPC's run in processes of their own, one per client CPU, so
// that its client threads do not limit it. Goal: rec-server ahead on every figure. --check exits non-zero
// when it is not.
//   bench_peer_grpc [--check] [--quick]
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BenchProcess.h"
#include "Calls.h"
#include "EchoLoadProcesses.h"
#include "CpuTimes.h"
#include "GrpcEcho.h"
#include "LoadGenerator.h"
#include "Parts.h"
#include "support/ChildProcess.h"

namespace {

using bench::Clock;

const std::string kPayload(48, 'x');

// The echo as a child process of this program, on `cpus`.
class EchoProcess {
public:
    EchoProcess(const std::string& self, int workers, const bench::CpuSet& cpus) {
        {
            const bench::ScopedPin pin(cpus);
            child_ = std::make_unique<support::ChildProcess>(
                self, std::vector<std::string>{"--serve-echo", std::to_string(workers)}, std::vector<std::string>{});
        }
        const std::string prefix = "listening on ";
        while (auto line = child_->ReadLine(std::chrono::seconds(30)))
            if (line->rfind(prefix, 0) == 0) {
                port_ = std::stoi(line->substr(line->rfind(':') + 1));
                return;
            }
        throw std::runtime_error("o eco gRPC não informou a porta");
    }
    int Port() const { return port_; }
    int Pid() const { return child_->Pid(); }

private:
    std::unique_ptr<support::ChildProcess> child_;  // stopped by its destructor
    int port_ = 0;
};

// A null answer counts as a failed call and throws, so callers have no result to check.
void Ping(net::TNetConnection& c) {
    const rtl::Variant r = c.AppServer().Call("Ping", {rtl::Variant(kPayload)});
    if (r.IsNull()) throw std::runtime_error("Ping sem resposta");
}

// Times single calls from one client on cpuA to two one-worker servers that share cpuB. Calls are
// made strictly one after another, so only one of the servers has a request to work on at any
// moment.
void Latency(bench::Context& c, const std::string& db) {
    bench::ServerProcess server(db, 1, c.cache->Folder() + "/server-peer.log", {c.cpuB});
    EchoProcess echo(c.self, 1, {c.cpuB});
    // Comes after both servers are started, as they have masks of their own, and before the
    // connections are opened, so that threads started for the client inherit cpuA.
    const bench::ScopedPin client({c.cpuA});
    const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
    auto conn = bench::OpenConnection(server.Port(), session);
    benchpeer::EchoClient grpc(echo.Port());
    // Untimed calls first, so that connection set-up and cold caches stay out of the samples.
    for (int i = 0; i < 1000; ++i) {
        Ping(*conn);
        if (!grpc.Say(kPayload)) throw std::runtime_error("eco gRPC falhou");
    }
    std::vector<double> rec, peer;
    // A full run takes 10,000 samples a side and a quick one 4,000, which leaves about 100 or 40
    // samples beyond the p99.
    const int rounds = c.quick ? 4 : 10, perRound = 1000;
    // The two sides alternate in blocks of 1000, so a slow drift in the machine's speed falls on
    // both.
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            Ping(*conn);
            rec.push_back(bench::Micros(Clock::now() - t));
        }
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            grpc.Say(kPayload);
            peer.push_back(bench::Micros(Clock::now() - t));
        }
    }
    const double rm = bench::Median(rec), pm = bench::Median(peer);
    const double r99 = bench::Percentile(rec, 0.99), p99 = bench::Percentile(peer, 0.99);
    std::printf("latency (client CPU %d, servers CPU %d): rec-server median %.1f us p99 %.1f us; gRPC median %.1f us "
                "p99 %.1f us\n",
                c.cpuA, c.cpuB, rm, r99, pm, p99);
    // A ratio below 1 means rec-server was faster: 40 us against 50 us gives 0.8 and passes, and a
    // tie passes too.
    c.goals.AtMost("latency median rec/grpc", rm / pm, 1.0);
    c.goals.AtMost("latency p99 rec/grpc", r99 / p99, 1.0);
}

// Hello, then Ping after Ping, each as soon as the last is answered.
class PingCaller : public bench::Script {
public:
    explicit PingCaller(const net::Session& session) : session_(session) {}
    bool Next(bench::NextCall& call) override {
        call.connect = !identified_;
        call.label = identified_ ? "Ping" : "Hello";
        call.frame = identified_ ? bench::RequestFrame(++id_, "Ping", {rtl::Variant(kPayload)})
                                 : bench::HelloFrame(1, "REC22000.rdmRenegociacao", session_);
        return true;
    }
    bool Answer(const net::Response& r, std::string& why) override {
        if (!bench::CallSucceeded(r, why)) return false;
        identified_ = true;
        return true;
    }

private:
    const net::Session& session_;
    std::uint32_t id_ = 1;
    bool identified_ = false;
};

void Throughput(bench::Context& c, const std::string& db) {
    constexpr int kClients = 64;
    const double window = c.quick ? 0.5 : 1.0;
    const int rounds = c.quick ? 3 : 5;
    struct Pair {
        int workers;
        std::unique_ptr<bench::ServerProcess> rec;
        std::unique_ptr<EchoProcess> peer;
        net::Session session;
        std::unique_ptr<bench::LoadGenerator> recLoad;
        std::vector<std::unique_ptr<PingCaller>> callers;
        std::vector<bench::Script*> scripts;
        std::vector<double> recRates, recMicros;
        long recFailed = 0, recCalls = 0;
        double recServerCpu = 0, recClientCpu = 0, peerServerCpu = 0;  // seconds over the windows
    };
    // All up at once, so that their windows can take turns.
    std::vector<Pair> pairs;
    std::vector<int> peerPorts;
    for (int workers : {1, 4, 8}) {
        Pair p;
        p.workers = workers;
        p.rec = std::make_unique<bench::ServerProcess>(
            db, workers, c.cache->Folder() + "/server-peer-" + std::to_string(workers) + ".log", c.serverCpus);
        p.peer = std::make_unique<EchoProcess>(c.self, workers, c.serverCpus);
        peerPorts.push_back(p.peer->Port());
        pairs.push_back(std::move(p));
    }
    const bench::ScopedPin client(c.clientCpus);
    for (Pair& p : pairs) {
        p.session = net::Login("127.0.0.1", p.rec->Port(), "admin", c.cache->Password());
        p.recLoad = std::make_unique<bench::LoadGenerator>(
            std::vector<bench::LoadGenerator::Endpoint>(kClients, bench::LoadGenerator::Endpoint{p.rec->Port(), ""}),
            static_cast<int>(c.clientCpus.size()));
        for (int i = 0; i < kClients; ++i) {
            p.callers.push_back(std::make_unique<PingCaller>(p.session));
            p.scripts.push_back(p.callers.back().get());
        }
        if (p.recLoad->Run(p.scripts, 0.2).failures) throw std::runtime_error("rec-server: Ping falhou");
    }
    // gRPC's clients in processes of their own, one per client CPU.
    const benchpeer::Schedule schedule{benchpeer::Clock::now() + std::chrono::seconds(5), window + 0.5, window, rounds,
                                       static_cast<int>(pairs.size())};
    benchpeer::EchoLoadProcesses peers(c.self, peerPorts, kClients, static_cast<int>(c.clientCpus.size()), schedule,
                                       c.clientCpus);
    std::string why;
    if (!peers.Ready(why)) throw std::runtime_error(why);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair& p = pairs[i];
            std::this_thread::sleep_until(schedule.At(r, static_cast<int>(i), false));
            double server = bench::ProcessCpuSeconds(p.rec->Pid());
            const double own = bench::OwnCpuSeconds();
            bench::LoadResult rec = p.recLoad->Run(p.scripts, window);
            p.recServerCpu += bench::ProcessCpuSeconds(p.rec->Pid()) - server;
            p.recClientCpu += bench::OwnCpuSeconds() - own;
            p.recCalls += rec.calls;
            p.recRates.push_back(rec.Rate());
            p.recFailed += rec.failures;
            auto& pings = rec.byLabel["Ping"].micros;
            p.recMicros.insert(p.recMicros.end(), pings.begin(), pings.end());
            const auto peerAt = schedule.At(r, static_cast<int>(i), true);
            std::this_thread::sleep_until(peerAt);
            server = bench::ProcessCpuSeconds(p.peer->Pid());
            std::this_thread::sleep_until(peerAt + benchpeer::Schedule::Seconds(window + 0.3));
            p.peerServerCpu += bench::ProcessCpuSeconds(p.peer->Pid()) - server;
        }
    const std::vector<benchpeer::EchoLoadProcesses::Figures> peer = peers.Collect();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        const auto& g = peer[i];
        const double rec = bench::Median(p.recRates), grpc = bench::Median(g.rates);
        const double rec99 = bench::Percentile(p.recMicros, 0.99), grpc99 = g.Percentile(0.99);
        auto us = [](double cpu, long calls) { return cpu / static_cast<double>(std::max(1L, calls)) * 1e6; };
        std::printf("throughput: %d connections, %d workers on CPUs %s: rec-server %.0f calls/s (p99 %.0f us; CPU per "
                    "call: server %.1f us, clients %.1f us on %zu threads), gRPC %.0f calls/s (p99 %.0f us; server "
                    "%.1f us, clients %.1f us in %d processes), clients on CPUs %s: %.2fx%s\n",
                    kClients, p.workers, bench::Describe(c.serverCpus).c_str(), rec, rec99, us(p.recServerCpu, p.recCalls),
                    us(p.recClientCpu, p.recCalls), c.clientCpus.size(), grpc, grpc99, us(p.peerServerCpu, g.calls),
                    us(g.clientCpu, g.calls), peers.Processes(), bench::Describe(c.clientCpus).c_str(), rec / grpc,
                    p.recFailed || g.failures ? " (some calls failed)" : "");
        std::fflush(stdout);
        const std::string at = "throughput " + std::to_string(p.workers) + " workers";
        if (p.recFailed) c.goals.Missing(at, "rec-server calls failed");
        c.goals.AtLeast(at + " rec/grpc calls per second", rec / grpc, 1.0);
        c.goals.AtMost(at + " p99 rec/grpc", rec99 / grpc99, 1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--serve-echo") return benchpeer::ServeEcho(std::atoi(argv[2]));
    if (argc > 1 && std::string(argv[1]) == "--echo-load") return benchpeer::RunEchoLoadChild(argc, argv);
    new QCoreApplication(argc, argv);  // never destroyed, as in rec-server
    bench::Context c;
    const char* bin = std::getenv("REC_BIN_DIR");
    c.binDir = bin ? bin : std::filesystem::path(argv[0]).parent_path().string();
    c.self = std::filesystem::absolute(argv[0]).string();
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") check = true;
        else if (a == "--quick") c.quick = true;
        else {
            std::fprintf(stderr, "uso: bench_peer_grpc [--check] [--quick]\n");
            return 2;
        }
    }
    if (!bench::Place(c)) {
        std::fprintf(stderr, "bench_peer_grpc: precisa de pelo menos 2 CPUs\n");
        return 2;
    }
    try {
        c.cache = std::make_unique<bench::SeedCache>(c.binDir);
        const std::string db = c.cache->Accounts(10'000);
        // Throughput first: gRPC starts its threads on the CPUs of the
        // thread that first calls, and they must span the clients' CPUs.
        Throughput(c, db);
        Latency(c, db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_peer_grpc: %s\n", e.what());
        return 1;
    }
    return c.goals.Finish(check);
}
