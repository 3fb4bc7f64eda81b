// The call path without the database and with it, plain and over TLS.
#include <cstdio>
#include <stdexcept>

#include "Bare.h"
#include "BenchProcess.h"
#include "Parts.h"
#include "TlsRoundTrip.h"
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
                "(p99 %.1f), %zu/%zu bytes; %.1f us over the floor, the goal allows %.1f\n",
                label, clientCpu, serverCpu, mc, Percentile(call, 0.99), mr, Percentile(raw, 0.99), request,
                response, mc - mr, 0.1 * mr);
    return mc / mr;
}

}  // namespace

void RoundTrip(Context& c) {
    c.goals.AtMost("round_trip one_cpu call_per_bare", PingPerBare(c, c.cpuA, c.cpuA, "one CPU"), 1.1);
    c.goals.AtMost("round_trip two_cpus call_per_bare", PingPerBare(c, c.cpuA, c.cpuB, "two CPUs"), 1.1);
}

void TlsRoundTrips(Context& c) {
    const std::string db = c.cache->Accounts(10'000);
    // On one CPU a round trip is short enough that a microsecond added to
    // the TLS path shows; there the library alone costs more than any goal
    // on TLS over plain could allow, so the floor is the bare TLS ping-pong.
    const TlsFigures one = TlsRoundTrip(c.cache->Folder(), db, c.cache->Password(), c.quick, c.cpuA, c.cpuA);
    c.goals.AtMost("tls_round_trip one_cpu tls_call_per_bare_tls", one.tlsCall / one.bareTls, 1.1);
    const TlsFigures two = TlsRoundTrip(c.cache->Folder(), db, c.cache->Password(), c.quick, c.cpuA, c.cpuB);
    c.goals.AtMost("tls_round_trip two_cpus tls_call_per_plain_call", two.CallTlsPerPlain(), 1.1);
}

namespace {

// GetContasRenegociacao against a bare round trip of its sizes plus its two
// queries through sqlite3 (in this process, on the client's CPU).
// The ratio is held against the goal when `checked`.
void ContasPerBare(Context& c, const std::string& db, const std::vector<RenegKey>& keys, int clientCpu, int serverCpu,
                   const char* label, bool checked) {
    ServerProcess server(db, 1, c.cache->Folder() + "/server-contas.log", {serverCpu});
    const ScopedPin client({clientCpu});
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
        const ScopedPin atServer({serverCpu});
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
    constexpr double kGoal = 1.2;
    std::printf("get_contas %s (1M accounts, client CPU %d, server CPU %d): end to end %.1f us; bare round trip %.1f "
                "us (%zu/%zu bytes) + bare queries %.1f us (%.1f rows); %.1f us over the floor, the goal allows %.1f\n",
                label, clientCpu, serverCpu, me, mr, req, resp, mq,
                static_cast<double>(rows) / static_cast<double>(keys.size()), me - (mr + mq),
                (kGoal - 1) * (mr + mq));
    if (checked) c.goals.AtMost(std::string("get_contas ") + label + " e2e_per_bare", me / (mr + mq), kGoal);
    else std::printf("get_contas %s e2e_per_bare: %.3g (for information)\n", label, me / (mr + mq));
}

}  // namespace

void ContasEndToEnd(Context& c) {
    const std::string db = c.cache->Accounts(1'000'000);
    const std::vector<RenegKey> keys = SampleKeys(db, 2000);
    // Across two CPUs the wake-ups' spread (0.85-1.20 in six runs of one
    // server) hides a few microseconds of the server's: the goal is held on
    // one CPU, where the ratio repeats within 0.03.
    ContasPerBare(c, db, keys, c.cpuA, c.cpuA, "one_cpu", true);
    ContasPerBare(c, db, keys, c.cpuA, c.cpuB, "two_cpus", false);
}

}  // namespace bench
