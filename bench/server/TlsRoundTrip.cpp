/*
 * Times one small call four ways from one client CPU: through the real server over TLS and over
 * plain TCP, and as bare ping-pongs of the same byte counts over TLS and plain TCP. One server
 * process answers both kinds of call, while separate echo servers on its CPU answer the bare ones.
 * After an unrecorded warm-up the four paths take turns, and their medians go back to the caller,
 * which sets the goals; here they are only printed. The client's TLS settings are shared state, so
 * they must be set before each connection opens and are cleared once both are up.
 */
#include "TlsRoundTrip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Bare.h"
#include "BareTls.h"
#include "Parts.h"
#include "Placement.h"
#include "net/Message.h"
#include "net/NetConnection.h"
#include "net/Session.h"
#include "net/Tls.h"
#include "support/SelfSignedCertificate.h"
#include "support/ServerProcess.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A connection opened under `tls`: the settings are read when it connects.
std::unique_ptr<net::TNetConnection> Open(int port, const net::TlsClientSettings& tls, const std::string& password) {
    net::SetClientTls(tls);
    const net::Session session = net::Login("127.0.0.1", port, "admin", password);
    auto conn = std::make_unique<net::TNetConnection>(nullptr, "netBench");
    conn->SetServerName("REC22000.rdmRenegociacao");
    conn->SetSession(session);
    // The port is captured by value because the handler stays with the connection after this
    // function has returned.
    conn->BeforeConnect = [port](net::TNetConnection& c) {
        c.SetHost("127.0.0.1");
        c.SetPort(port);
    };
    conn->Open();
    return conn;
}

}  // namespace

TlsFigures TlsRoundTrip(const std::string& work, const std::string& dbPath, const std::string& password, bool quick,
                        int clientCpu, int serverCpu) {
    const std::string cert = work + "/bench-cert.pem", key = work + "/bench-key.pem";
    support::WriteSelfSignedCertificate(cert, key, "rec-server de benchmark");
    // Both kinds of connection to one server: the only difference is TLS.
    std::unique_ptr<support::ServerProcess> started;
    {
        const ScopedPin atServer({serverCpu});  // the server inherits the CPU
        // Held by a pointer declared outside the block, so the server outlives the pin and this
        // thread can then move to the client's CPU.
        started = std::make_unique<support::ServerProcess>(
            std::vector<std::string>{"--workers", "1", "--tls-cert", cert, "--tls-key", key, "--allow-plain", "1"},
            std::vector<std::string>{"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + dbPath}, work + "/server-tls.log");
    }
    support::ServerProcess& server = *started;
    const ScopedPin client({clientCpu});
    ::unsetenv("REC_NET_TLS_CA_FILE");
    ::unsetenv("REC_NET_TLS_FINGERPRINT");
    auto plain = Open(server.Port(), {}, password);
    // The certificate is self-signed, so the client is given that same file to check the server
    // against.
    auto tls = Open(server.Port(), net::TlsClientSettings{cert, ""}, password);
    net::SetClientTls({});
    const rtl::VariantArray args{rtl::Variant(std::string(48, 'x'))};
    // What the library alone costs: bare ping-pongs of the call's frame
    // sizes, over TLS and over plain TCP, placed as the server is.
    const std::size_t request = 4 + net::EncodeRequest(net::Request{1, "Ping", args}).size();
    // The response is sized as if Ping returns its arguments unchanged, so the bare ping-pong
    // carries the payload both ways.
    const std::size_t response = 4 + net::EncodeResponse(net::Response{1, std::nullopt, rtl::Variant(args)}).size();
    std::unique_ptr<EchoServer> echo;
    std::unique_ptr<TlsEchoServer> tlsEcho;
    {
        const ScopedPin atServer({serverCpu});
        echo = std::make_unique<EchoServer>(request, response);
        tlsEcho = std::make_unique<TlsEchoServer>(cert, key, request, response);
    }
    BareClient bare(echo->Port(), request, response);
    TlsBareClient bareTls(tlsEcho->Port(), cert, request, response);
    // These rounds go unrecorded, which keeps first-use costs on each path out of the medians.
    for (int i = 0; i < 1000; ++i) {
        plain->AppServer().Call("Ping", args);
        tls->AppServer().Call("Ping", args);
        bare.RoundTrip();
        bareTls.RoundTrip();
    }
    std::vector<double> overTls, overPlain, bareOverTls, bareOverPlain;
    const int rounds = quick ? 4 : 10, perRound = 2000;
    // Appends one sample in microseconds per round trip: a full run collects 10 x 2000 = 20000 for
    // each path, a quick one 4 x 2000 = 8000.
    auto measure = [&](auto&& roundTrip, std::vector<double>& into) {
        for (int i = 0; i < perRound; ++i) {
            const auto t = Clock::now();
            roundTrip();
            into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
        }
    };
    // Turns are taken within each round so that a drift in the machine's load touches all four
    // paths, not just one.
    for (int r = 0; r < rounds; ++r) {
        measure([&] { plain->AppServer().Call("Ping", args); }, overPlain);
        measure([&] { tls->AppServer().Call("Ping", args); }, overTls);
        measure([&] { bare.RoundTrip(); }, bareOverPlain);
        measure([&] { bareTls.RoundTrip(); }, bareOverTls);
    }
    // Filled by position: the order here must match the fields' order in TlsFigures, or the ratios
    // would compare the wrong paths.
    const TlsFigures f{Median(overTls), Median(overPlain), Median(bareOverTls), Median(bareOverPlain)};
    std::printf("tls_round_trip (client CPU %d, server CPU %d): tls call %.1f us (p99 %.1f), plain call %.1f us "
                "(p99 %.1f): tls_per_plain %.3f\n",
                clientCpu, serverCpu, f.tlsCall, Percentile(overTls, 0.99), f.plainCall, Percentile(overPlain, 0.99),
                f.CallTlsPerPlain());
    std::printf("tls_round_trip library: bare TLS 1.3 ping-pong %.1f us, bare TCP ping-pong %.1f us, %zu/%zu bytes: "
                "tls_per_plain %.3f; the call's over the library's %.3f (for information)\n",
                f.bareTls, f.barePlain, request, response, f.bareTls / f.barePlain, f.OverLibrary());
    std::fflush(stdout);
    return f;
}

}  // namespace bench
