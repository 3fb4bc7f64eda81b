// How GetContasRenegociacao's calls per second scale with the workers, the
// clients driven by the event-driven load generator, beside how far the
// machine itself scales the same queries without server or network.
#include <sys/resource.h>

#include <cstdio>

#include "Bare.h"
#include "BenchProcess.h"
#include "CallRate.h"
#include "Calls.h"
#include "CpuTimes.h"
#include "LoadGenerator.h"
#include "Parts.h"

namespace bench {
namespace {

constexpr const char* kModule = "REC22000.rdmRenegociacao";
constexpr int kClients = 64;
constexpr std::size_t kLeastClientCpus = 3;

// Each caller's place in the keys, a cache line each: no caller slows another.
struct Cursor {
    alignas(64) std::size_t at;
};
std::vector<Cursor> Cursors(std::size_t callers) {
    std::vector<Cursor> next(callers);
    for (std::size_t i = 0; i < callers; ++i) next[i].at = i * 61;
    return next;
}

// One client: Hello on its first call, then GetContasRenegociacao of one
// key after another, each as soon as the last is answered.
class ContasCaller : public Script {
public:
    ContasCaller(const net::Session& session, const std::vector<RenegKey>& keys, std::size_t first)
        : session_(session), keys_(keys), at_(first) {}
    bool Next(NextCall& call) override {
        if (!identified_) {
            call.frame = HelloFrame(1, kModule, session_);
            call.label = "Hello";
            call.connect = true;
            return true;
        }
        const RenegKey& k = keys_[at_++ % keys_.size()];
        call.frame = RequestFrame(++id_, "GetContasRenegociacao", {k.client, k.seq, k.branch, k.entry});
        call.label = "GetContasRenegociacao";
        call.connect = false;
        return true;
    }
    bool Answer(const net::Response& r, std::string& why) override {
        if (identified_) return WorkSucceeded(r, why);
        identified_ = CallSucceeded(r, why);
        return identified_;
    }

private:
    const net::Session& session_;
    const std::vector<RenegKey>& keys_;
    std::size_t at_;
    std::uint32_t id_ = 1;
    bool identified_ = false;
};

struct Served {
    int workers;
    std::unique_ptr<ServerProcess> server;
    net::Session session;
    std::unique_ptr<LoadGenerator> load;
    std::vector<std::unique_ptr<ContasCaller>> callers;
    std::vector<Script*> scripts;
    std::vector<double> rates;
    long failures = 0;
    std::vector<std::string> failed;
    double serverCpu = 0, clientCpu = 0;  // seconds over its windows
    long calls = 0;
    CpuShare serverCpus, clientCpus;  // over its windows
};

// Calls (or runs) per second had the host taken none of the CPUs' time for
// other guests (steal): what the CPUs' threads did on the time they got.
double OnTimeGiven(double rate, const CpuShare& cpus) { return rate / cpus.Given(); }

}  // namespace

void Throughput(Context& c) {
    const std::string figure = "throughput 8_workers_per_1 plain";
    if (c.serverCpus.size() < 8 || c.clientCpus.size() < kLeastClientCpus) {
        c.goals.Skip(figure, std::to_string(AllowedCpus().size()) +
                                 " CPUs: the 8 workers need 8 CPUs of their own and the clients at least " +
                                 std::to_string(kLeastClientCpus) + " more");
        return;
    }
    const std::string db = c.cache->Accounts(1'000'000);
    const std::vector<RenegKey> keys = SampleKeys(db, 4000);
    std::vector<Served> servers;
    for (int workers : {1, 4, 8}) {
        Served s;
        s.workers = workers;
        s.server = std::make_unique<ServerProcess>(
            db, workers, c.cache->Folder() + "/server-tput-" + std::to_string(workers) + ".log", c.serverCpus);
        servers.push_back(std::move(s));
    }
    const ScopedPin client(c.clientCpus);
    const int threads = static_cast<int>(c.clientCpus.size());
    std::vector<Cursor> next = Cursors(kClients);
    for (Served& s : servers) {
        s.session = net::Login("127.0.0.1", s.server->Port(), "admin", c.cache->Password());
        s.load = std::make_unique<LoadGenerator>(
            std::vector<LoadGenerator::Endpoint>(kClients, LoadGenerator::Endpoint{s.server->Port(), ""}), threads);
        for (std::size_t i = 0; i < kClients; ++i) {
            s.callers.push_back(std::make_unique<ContasCaller>(s.session, keys, next[i].at));
            s.scripts.push_back(s.callers.back().get());
        }
        const LoadResult warm = s.load->Run(s.scripts, 0.3);  // connects, identifies, warms the caches
        if (warm.failures) throw std::runtime_error("throughput: " + warm.firstFailures.front());
    }
    // The reference: the same queries straight through sqlite3 on the
    // servers' CPUs, by 1 and by 8 threads.
    std::vector<std::unique_ptr<BareContasQueries>> bare;
    for (int i = 0; i < 8; ++i) bare.push_back(std::make_unique<BareContasQueries>(db));
    std::vector<Cursor> bareNext = Cursors(bare.size());
    std::vector<double> refOne, refEight;
    CpuShare refOneCpus, refEightCpus;

    // Every window takes its turn in each round, the reference's too: a
    // change in the machine's load falls on all of them alike.
    const int rounds = c.quick ? 3 : 7;
    const double seconds = c.quick ? 0.3 : 0.5;
    for (int r = 0; r < rounds; ++r) {
        for (Served& s : servers) {
            const CpuTimes before = CpuTimes::Now();
            const double serverBefore = ProcessCpuSeconds(s.server->Pid()), clientBefore = OwnCpuSeconds();
            LoadResult w = s.load->Run(s.scripts, seconds);
            const CpuTimes after = CpuTimes::Now();
            s.serverCpu += ProcessCpuSeconds(s.server->Pid()) - serverBefore;
            s.clientCpu += OwnCpuSeconds() - clientBefore;
            s.serverCpus.Add(before, after, c.serverCpus);
            s.clientCpus.Add(before, after, c.clientCpus);
            s.rates.push_back(w.Rate());
            s.calls += w.calls - w.failures;
            s.failures += w.failures;
            for (auto& f : w.firstFailures)
                if (s.failed.size() < 3) s.failed.push_back(f);
        }
        const ScopedPin onServerCpus(c.serverCpus);
        for (int n : {1, 8}) {
            long failures = 0;
            const CpuTimes before = CpuTimes::Now();
            (n == 1 ? refOne : refEight).push_back(CallRate(n, seconds, [&](int i) {
                const auto at = static_cast<std::size_t>(i);
                bare[at]->Run(keys[bareNext[at].at++ % keys.size()]);
                return true;
            }, failures));
            (n == 1 ? refOneCpus : refEightCpus).Add(before, CpuTimes::Now(), c.serverCpus);
        }
    }
    const double base = Median(servers.front().rates);
    const double givenBase = OnTimeGiven(base, servers.front().serverCpus);
    for (const Served& s : servers) {
        const double rate = Median(s.rates);
        const double calls = static_cast<double>(std::max(1L, s.calls));
        // Busy shares tell a server short of work (idle workers) from
        // clients short of CPU, and steal the host's own load; the CPU per
        // call on each side shows which one the calls wait for.
        std::printf("throughput: %d clients on %d threads on CPUs %s, %d workers on CPUs %s: %.0f calls/s (median of "
                    "%d), %.2fx 1 worker plain, %.2fx on the CPU time given%s; CPU per call: server %.1f us, load "
                    "generator %.1f us; server CPUs %.0f%% busy, %.0f%% stolen; client CPUs %.0f%% busy, %.0f%% "
                    "stolen\n",
                    kClients, threads, Describe(c.clientCpus).c_str(), s.workers, Describe(c.serverCpus).c_str(), rate,
                    rounds, rate / base, OnTimeGiven(rate, s.serverCpus) / givenBase,
                    s.failures ? (" (" + std::to_string(s.failures) + " failed: " + s.failed.front() + ")").c_str() : "",
                    s.serverCpu / calls * 1e6, s.clientCpu / calls * 1e6, 100 * s.serverCpus.Busy(),
                    100 * s.serverCpus.Steal(), 100 * s.clientCpus.Busy(), 100 * s.clientCpus.Steal());
        if (s.failures) c.goals.Missing("throughput " + std::to_string(s.workers) + " workers", "calls failed");
    }
    const double one = Median(refOne), eight = Median(refEight);
    std::printf("throughput reference: the bare queries on CPUs %s, in the same rounds, 8 threads %.0f/s over 1 thread "
                "%.0f/s: %.2fx, %.2fx on the CPU time given; with 8 threads the CPUs %.0f%% busy, %.0f%% stolen\n",
                Describe(c.serverCpus).c_str(), eight, one, eight / one,
                OnTimeGiven(eight, refEightCpus) / OnTimeGiven(one, refOneCpus), 100 * refEightCpus.Busy(),
                100 * refEightCpus.Steal());
    std::fflush(stdout);
    c.goals.AtLeast(figure, Median(servers.back().rates) / base, 7.0);
}

}  // namespace bench
