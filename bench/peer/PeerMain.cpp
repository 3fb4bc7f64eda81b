// A unary gRPC echo beside a rec-server call of the same payload (Ping with
// a 48-byte text, answered without the database), in one run and the same
// placement: latency median and p99 of one client (client and servers on
// different CPUs), and the calls per second of 64 clients against servers of
// 1, 4 and 8 workers (servers and clients on disjoint CPUs). Goal: rec-server
// ahead on every figure. --check exits non-zero when it is not.
//   bench_peer_grpc [--check] [--quick]
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BenchProcess.h"
#include "CallRate.h"
#include "GrpcEcho.h"
#include "Parts.h"
#include "support/ChildProcess.h"

namespace {

using bench::Clock;

const std::string kPayload(48, 'x');

// The echo as a child process of this program, on `cpus`.
class EchoProcess {
public:
    // Starts this same program in its serving mode and reads its output until the port appears, so
    // a constructed object has an echo that is already listening.
    EchoProcess(const std::string& self, int workers, const bench::CpuSet& cpus) {
        {
            // The child inherits the mask at its start, so the pin needs to cover only this block;
            // the caller has its own mask back before it waits for output.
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

// Measures calls per second for both servers at each worker count, with the same number of
// clients, the same CPUs and the same length of time.
void Throughput(bench::Context& c, const std::string& db) {
    constexpr int kClients = 64;
    const double seconds = c.quick ? 1.0 : 2.0;
    // Each worker count gets a new pair of servers that lives for this pass only, so nothing
    // carries over from the previous count.
    for (int workers : {1, 4, 8}) {
        bench::ServerProcess server(db, workers, c.cache->Folder() + "/server-peer.log", c.serverCpus);
        EchoProcess echo(c.self, workers, c.serverCpus);
        // Set after the servers have started and before any client connection exists, so client
        // threads started from here on stay off the server CPUs.
        const bench::ScopedPin client(c.clientCpus);
        const net::Session session = net::Login("127.0.0.1", server.Port(), "admin", c.cache->Password());
        std::vector<std::unique_ptr<net::TNetConnection>> conns;
        std::vector<std::unique_ptr<benchpeer::EchoClient>> stubs;
        // Every client has its own connection on both sides, so index i never shares one with
        // another client. The rec-server connections all use the one session from the login above.
        for (int i = 0; i < kClients; ++i) {
            conns.push_back(bench::OpenConnection(server.Port(), session));
            stubs.push_back(std::make_unique<benchpeer::EchoClient>(echo.Port()));
            stubs.back()->Say(kPayload);  // connects now, not in the measurement
        }
        long recFailed = 0, peerFailed = 0;
        // Ping reports failure by throwing, so reaching the return means the call succeeded; Say
        // below reports it through its result instead.
        const double rec = bench::CallRate(kClients, seconds, [&](int i) {
            Ping(*conns[static_cast<std::size_t>(i)]);
            return true;
        }, recFailed);
        // Runs after the first measurement has ended, so the two sides do not compete for the
        // CPUs.
        const double peer = bench::CallRate(kClients, seconds, [&](int i) {
            return stubs[static_cast<std::size_t>(i)]->Say(kPayload);
        }, peerFailed);
        std::printf("throughput: %d clients on CPUs %s, %d workers on CPUs %s: rec-server %.0f calls/s, gRPC %.0f "
                    "calls/s (%.1fx)%s\n",
                    kClients, bench::Describe(c.clientCpus).c_str(), workers, bench::Describe(c.serverCpus).c_str(), rec,
                    peer, rec / peer, recFailed || peerFailed ? " (some calls failed)" : "");
        std::fflush(stdout);
        // Failed rec-server calls add a failure of their own, whatever the ratio below says.
        // Failed gRPC calls show only in the printed line.
        if (recFailed) c.goals.Missing("throughput " + std::to_string(workers) + " workers", "rec-server calls failed");
        // Here higher is better, the reverse of the latency goals: 90,000 against 60,000 calls/s
        // gives 1.5 and passes.
        c.goals.AtLeast("throughput " + std::to_string(workers) + " workers rec/grpc", rec / peer, 1.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before anything else because EchoProcess starts this program with these two
    // arguments. The child then needs neither Qt nor a database, and the option loop below would
    // reject the flag.
    if (argc == 3 && std::string(argv[1]) == "--serve-echo") return benchpeer::ServeEcho(std::atoi(argv[2]));
    new QCoreApplication(argc, argv);  // never destroyed, as in rec-server
    bench::Context c;
    const char* bin = std::getenv("REC_BIN_DIR");
    // The environment variable wins; otherwise the folder of this program is used. The seed cache
    // looks for rec-seed there.
    c.binDir = bin ? bin : std::filesystem::path(argv[0]).parent_path().string();
    // Made absolute because the echo child is started from this path.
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
    // Must succeed before the measurements, which read the CPU choices from the context. Status 2
    // marks a wrong option or too few CPUs, while 1 marks a run that threw or, under --check, a
    // missed goal.
    if (!bench::Place(c)) {
        std::fprintf(stderr, "bench_peer_grpc: precisa de pelo menos 2 CPUs\n");
        return 2;
    }
    // An exception from seeding, a server or a call ends the run with status 1 even without
    // --check, and the goals summary is not printed.
    try {
        c.cache = std::make_unique<bench::SeedCache>(c.binDir);
        // Seeding may take long, so it is done before any server starts; both measurements then
        // use the same database.
        const std::string db = c.cache->Accounts(10'000);
        Latency(c, db);
        Throughput(c, db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_peer_grpc: %s\n", e.what());
        return 1;
    }
    return c.goals.Finish(check);
}
