/*
 * Measures what a call costs two servers under a full office, relative to one desktop that never
 * pauses. The servers start first, then the operators log in, and the single desktop runs before
 * the office because its cost is the base of the final ratio. CPU use is the difference between
 * readings taken around each run. The same answers also give the latency percentiles, and the
 * goals are checked last.
 */
#include "OfficeRun.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "CpuTimes.h"
#include "LoadGenerator.h"
#include "Parts.h"
#include "support/ServerProcess.h"

namespace bench {
namespace {

// These operators must exist in the database and share the password in the load settings.
const char* const kOperators[] = {"admin", "maria", "joao", "ana"};
constexpr double kP99GoalMs = 20, kCostGoal = 1.5;

// Desktop i's own loopback address: one connection per address, as over a network.
std::string AddressOf(int i) { return "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }

// Sums both servers, so the idle one's use during the single-desktop run is counted as well.
// Callers subtract two readings.
double CpuOf(const std::vector<std::unique_ptr<support::ServerProcess>>& servers) {
    double s = 0;
    for (const auto& p : servers) s += ProcessCpuSeconds(p->Pid());
    return s;
}

}  // namespace

void RunOffice(Goals& goals, const OfficeLoad& load, const OfficeDatabase& database) {
    const std::string& name = database.name;
    std::vector<std::unique_ptr<support::ServerProcess>> servers;
    {
        const ScopedPin atServers(load.serverCpus);  // the servers inherit the CPUs
        for (int i = 0; i < 2; ++i)
            servers.push_back(std::make_unique<support::ServerProcess>(
                std::vector<std::string>{"--workers", std::to_string(load.workers)}, database.env,
                load.work + "/office-" + name + "-" + std::to_string(i + 1) + ".log"));
    }
    // The servers' pin has ended with its block. This one lasts to the end of the function,
    // because the load generator's threads run on the calling thread's CPUs.
    const ScopedPin client(load.clientCpus);
    std::vector<net::Session> sessions;
    // All sessions are opened on the first server, yet odd desktops present theirs to the second,
    // so both servers have to accept them.
    for (const char* op : kOperators) sessions.push_back(net::Login("127.0.0.1", servers[0]->Port(), op, load.password));

    // What a call costs the server with one desktop calling without pause.
    DesktopHabits alone = load.habits;
    // The first-call spread is cleared too; otherwise the default of up to 10 s could use up the
    // whole 6 s run.
    alone.meanThink = alone.firstCallWithin = std::chrono::microseconds(0);
    double single = 0;
    {
        LoadGenerator one({LoadGenerator::Endpoint{servers[0]->Port(), AddressOf(0)}}, 1);
        Desktop desktop(0, sessions[0], load.months, alone, 1);
        std::vector<Script*> scripts{&desktop};
        const double before = CpuOf(servers);
        const LoadResult r = one.Run(scripts, load.singleSeconds);
        // Microseconds of server CPU per call: 1.5 s over 3000 calls gives 500. The lower bound of
        // 1 avoids dividing by zero when no call was made.
        single = (CpuOf(servers) - before) / static_cast<double>(std::max(1L, r.calls)) * 1e6;
        std::printf("office %s, one desktop without pause: %ld calls in %.1f s, %ld failed; server CPU %.1f us per "
                    "call\n",
                    name.c_str(), r.calls, r.seconds, r.failures, single);
        if (r.failures) std::printf("  %s\n", r.firstFailures.front().c_str());
    }

    std::vector<LoadGenerator::Endpoint> endpoints;
    std::vector<std::unique_ptr<Desktop>> desktops;
    std::vector<Script*> scripts;
    // Desktops alternate between the servers and take the sessions in turn: desktop 5 goes to the
    // second server as the second operator, with seed 1005. The scripts are plain pointers into
    // desktops, which must stay alive through the run.
    for (int i = 0; i < load.desktops; ++i) {
        endpoints.push_back({servers[static_cast<std::size_t>(i % 2)]->Port(), AddressOf(i)});
        desktops.push_back(std::make_unique<Desktop>(i, sessions[static_cast<std::size_t>(i) % sessions.size()],
                                                     load.months, load.habits, 1000u + static_cast<std::uint32_t>(i)));
        scripts.push_back(desktops.back().get());
    }
    // At most eight threads, and no more than the client CPUs when there are fewer.
    LoadGenerator office(std::move(endpoints), std::min<int>(8, static_cast<int>(load.clientCpus.size())));
    // Read after the single-desktop run, so that its CPU time stays out of the office's figures.
    const double before = CpuOf(servers), ownBefore = OwnCpuSeconds();
    const double engineBefore = database.enginePid ? ProcessCpuSeconds(database.enginePid) : 0;
    // The spread of the first calls comes on top of the measured time: with the defaults, 60 s
    // plus 10 s gives a run of 70 s.
    const double seconds =
        load.seconds + std::chrono::duration<double>(load.habits.firstCallWithin).count();
    LoadResult r = office.Run(scripts, seconds);
    const double serverCpu = CpuOf(servers) - before, clientCpu = OwnCpuSeconds() - ownBefore;
    const double engineCpu = database.enginePid ? ProcessCpuSeconds(database.enginePid) - engineBefore : 0;
    long refusals = 0;
    for (const auto& d : desktops) refusals += d->Refusals();
    // Compared with the single desktop's cost below: 600 us against 500 is 1.20x and meets the
    // goal, 800 is 1.60x and misses it.
    const double perCall = serverCpu / static_cast<double>(std::max(1L, r.calls)) * 1e6;
    std::printf("office %s: %d desktops (think time %.1f s on average, first calls spread over %.0f s) on two "
                "servers of %d workers on CPUs %s, clients on CPUs %s: %ld calls in %.1f s (%.0f/s), %ld failed; "
                "%ld deletions refused as a clerk would be; server CPU %.1f us per call (%.2fx one desktop's), the "
                "load generator's %.1f us\n",
                name.c_str(), load.desktops, std::chrono::duration<double>(load.habits.meanThink).count(),
                std::chrono::duration<double>(load.habits.firstCallWithin).count(), load.workers,
                Describe(load.serverCpus).c_str(), Describe(load.clientCpus).c_str(), r.calls, r.seconds, r.Rate(),
                r.failures, refusals, perCall, perCall / single,
                clientCpu / static_cast<double>(std::max(1L, r.calls)) * 1e6);
    if (database.enginePid)
        std::printf("office %s: the database server's CPU %.1f us per call\n", name.c_str(),
                    engineCpu / static_cast<double>(std::max(1L, r.calls)) * 1e6);
    for (const std::string& f : r.firstFailures) std::printf("  falha: %s\n", f.c_str());
    for (auto& [method, f] : r.byLabel) {
        // The samples are in microseconds and hold answered calls only, so a call that never got
        // an answer shows among the failures and not in the percentiles.
        const double p50 = Percentile(f.micros, 0.5) / 1000, p99 = Percentile(f.micros, 0.99) / 1000;
        std::printf("office %s %s: %ld calls, %ld failed, p50 %.2f ms, p99 %.2f ms\n", name.c_str(), method.c_str(),
                    f.calls, f.failures, p50, p99);
        goals.AtMost("office " + name + " " + method + " p99", p99, kP99GoalMs, " ms");
    }
    std::fflush(stdout);
    // The limit is zero, so one failure misses the goal. Refused deletions do not count here, as
    // Desktop::Answer reports them as successes.
    goals.AtMost("office " + name + " failed calls", static_cast<double>(r.failures), 0);
    goals.AtMost("office " + name + " server CPU per call / one desktop's", perCall / single, kCostGoal);
}

}  // namespace bench
