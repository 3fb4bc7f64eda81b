// Load driver for the application server. It starts rec-server itself on
// loopback, drives it through TNetConnection, and prints each figure next to
// the baseline it is divided by, measured in the same run and placement, with
// its goal and PASS or FAIL. Every loop is bounded in count and time.
//   bench_server [--check] [--quick] [part...]
// Parts: round_trip tls_round_trip hello get_contas throughput history full_list client_memory.
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Parts.h"
#include "sql/SQLiteDialect.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "uso: bench_server [--check] [--quick] [parte...]\n"
                 "partes: round_trip tls_round_trip hello get_contas throughput history full_list client_memory\n");
}

}  // namespace

int main(int argc, char** argv) {
    // As rec-server does, so the bare queries it compares against scale alike.
    sql::InitSQLiteForThreads();
    new QCoreApplication(argc, argv);  // never destroyed, as in rec-server
    if (argc == 4 && std::string(argv[1]) == "--client-memory-probe")
        return bench::ClientMemoryProbe(std::atoi(argv[2]), argv[3]);

    bench::Context c;
    const char* bin = std::getenv("REC_BIN_DIR");
    c.binDir = bin ? bin : std::filesystem::path(argv[0]).parent_path().string();
    c.self = std::filesystem::absolute(argv[0]).string();
    bool check = false;
    std::vector<std::string> only;
    const std::vector<std::string> parts{"round_trip", "tls_round_trip", "hello",        "get_contas",
                                         "throughput", "history",        "full_list", "client_memory"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") c.quick = true;
        else if (a == "--check") check = true;
        else if (std::find(parts.begin(), parts.end(), a) != parts.end()) only.push_back(a);
        else return Usage(), 2;
    }
    auto wanted = [&](const char* part) { return only.empty() || std::find(only.begin(), only.end(), part) != only.end(); };

    if (!bench::Place(c)) {
        std::fprintf(stderr, "bench_server: precisa de pelo menos 2 CPUs\n");
        return 2;
    }
    std::printf("# CPUs: round trips on %d and %d; throughput: server %s, clients %s\n", c.cpuA, c.cpuB,
                bench::Describe(c.serverCpus).c_str(), bench::Describe(c.clientCpus).c_str());

    try {
        c.cache = std::make_unique<bench::SeedCache>(c.binDir);
        std::printf("# bancos em %s\n", c.cache->Folder().c_str());
        std::fflush(stdout);
        if (wanted("round_trip")) bench::RoundTrip(c);
        if (wanted("tls_round_trip")) bench::TlsRoundTrips(c);
        if (wanted("hello")) bench::HelloReconnect(c);
        if (wanted("get_contas")) bench::ContasEndToEnd(c);
        if (wanted("throughput")) bench::Throughput(c);
        if (wanted("history")) bench::HistorySizes(c);
        if (wanted("full_list")) bench::FullList(c);
        if (wanted("client_memory")) bench::ClientMemory(c);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_server: %s\n", e.what());
        return 1;
    }
    return c.goals.Finish(check);
}
