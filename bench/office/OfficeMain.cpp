// An office on the application server: a thousand desktops, each on a
// connection of its own from an address of its own on loopback, doing what a
// clerk does with think time between calls (Hello with its token, a month's
// GetRenegociacao, GetContasRenegociacao of a few of its rows, now and then a
// deletion), against two servers on one database: an SQLite file, then the
// Firebird server REC_FB_* name (as the Firebird suites read them). Bounded
// in time. Figures per method (p50, p99, failures), the servers' CPU per call
// against one desktop calling without pause. Goals: no failed call; p99 at
// most 20 ms for every method on each engine; CPU per call at most 1.5x one
// desktop's. --check exits non-zero on a miss.
//   bench_office [--check] [--quick] [--desktops N] [--seconds S] [sqlite] [firebird]
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "LoadGenerator.h"
#include "OfficeRun.h"
#include "Parts.h"
#include "SeedCache.h"
#include "support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kAccounts = 100'000;
// The databases the office runs on, as the command line names them.
const char* const kDatabases[] = {"sqlite", "firebird"};

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The months of company 01's history, from the seeded file.
std::vector<bench::Month> MonthsOf(const std::string& path) {
    std::vector<bench::Month> months;
    for (const auto& row : bench::TextRows(path,
                                           "SELECT DISTINCT substr(DTHISTRENEGOFIN, 1, 7) FROM HISTRENEGOFIN "
                                           "WHERE CDEMPRESA = '01' ORDER BY 1")) {
        const int y = std::stoi(row[0].substr(0, 4)), m = std::stoi(row[0].substr(5, 2));
        const rtl::TDateTime first = rtl::TDateTime::FromDate(y, m, 1);
        const rtl::TDateTime next = m == 12 ? rtl::TDateTime::FromDate(y + 1, 1, 1) : rtl::TDateTime::FromDate(y, m + 1, 1);
        months.push_back({first, rtl::TDateTime(next.Value() - 1)});
    }
    if (months.empty()) throw std::runtime_error("sem renegociações da empresa 01 em " + path);
    return months;
}

// A copy of the kept database of its own: the deletions change it.
bench::OfficeDatabase SqliteCopy(const std::string& kept, const std::string& work) {
    const std::string path = work + "/office.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    fs::copy_file(kept, path);
    return {"sqlite", {"REC_DB_ENGINE=sqlite", "REC_DB_PATH=" + path}};
}

// A database of its own on the Firebird server REC_FB_* name, seeded as the
// SQLite one; nothing when they are not set.
std::optional<bench::OfficeDatabase> FirebirdSeeded(const std::string& bin, const std::string& passwordFile,
                                                    std::string& why) {
    std::string password = Env("REC_FB_PASSWORD");
    if (password.empty() && !Env("REC_FB_PASSWORD_FILE").empty())
        std::getline(std::ifstream(Env("REC_FB_PASSWORD_FILE")), password);
    if (Env("REC_FB_HOST").empty() || Env("REC_FB_DIR").empty() || password.empty()) {
        why = "REC_FB_HOST, REC_FB_PORT, REC_FB_USER, REC_FB_DIR and REC_FB_PASSWORD (or _FILE) not set";
        return std::nullopt;
    }
    bench::OfficeDatabase d{"firebird",
                            {"REC_DB_ENGINE=firebird", "REC_DB_PATH=" + Env("REC_FB_DIR") + "/office.fdb",
                             "REC_DB_HOST=" + Env("REC_FB_HOST"), "REC_DB_PORT=" + Env("REC_FB_PORT"),
                             "REC_DB_USER=" + Env("REC_FB_USER"), "REC_DB_PASSWORD=" + password},
                            std::atoi(Env("REC_FB_PID").c_str())};
    std::printf("# semeando office.fdb no Firebird (%zu contas)...\n", kAccounts);
    std::fflush(stdout);
    const support::RunResult seeded = support::RunProgram(
        bin + "/rec-seed",
        {"--engine", "firebird", "--path", Env("REC_FB_DIR") + "/office.fdb", "--password-file", passwordFile,
         "--accounts", std::to_string(kAccounts), "--seed", "3", "--force"},
        d.env, std::chrono::seconds(900));
    if (seeded.exitCode != 0) {
        why = "rec-seed falhou: " + seeded.output;
        return std::nullopt;
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    new QCoreApplication(argc, argv);  // never destroyed, as in rec-server
    bench::Context c;
    const char* bin = std::getenv("REC_BIN_DIR");
    c.binDir = bin ? bin : fs::path(argv[0]).parent_path().string();
    bool check = false;
    bench::OfficeLoad load;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") check = true;
        else if (a == "--quick") c.quick = true;
        else if (a == "--desktops" && i + 1 < argc) load.desktops = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) load.seconds = std::atof(argv[++i]);
        else if (std::find(std::begin(kDatabases), std::end(kDatabases), a) != std::end(kDatabases)) wanted.push_back(a);
        else {
            std::fprintf(stderr, "uso: bench_office [--check] [--quick] [--desktops N] [--seconds S] [sqlite] [firebird]\n");
            return 2;
        }
    }
    if (wanted.empty()) wanted.assign(std::begin(kDatabases), std::end(kDatabases));
    if (c.quick) {
        load.seconds = std::min(load.seconds, 20.0);
        load.habits.firstCallWithin = std::chrono::seconds(5);
        load.singleSeconds = 3;
    }
    if (load.desktops < 1 || load.desktops > 50'000 || load.seconds <= 0 || load.seconds > 3600) {
        std::fprintf(stderr, "bench_office: --desktops de 1 a 50000, --seconds de 0 a 3600\n");
        return 2;
    }
    if (!bench::Place(c)) {
        std::fprintf(stderr, "bench_office: precisa de pelo menos 2 CPUs\n");
        return 2;
    }
    const long files = bench::RaiseDescriptorLimit();
    if (files >= 0 && files < load.desktops + 64) {
        std::fprintf(stderr, "bench_office: o limite de %ld descritores não comporta %d conexões\n", files,
                     load.desktops);
        return 2;
    }
    try {
        c.cache = std::make_unique<bench::SeedCache>(c.binDir);
        const std::string kept = c.cache->Accounts(kAccounts);
        load.months = MonthsOf(kept);
        load.work = c.cache->Folder();
        load.bin = c.binDir;
        load.password = c.cache->Password();
        load.serverCpus = c.serverCpus;
        load.clientCpus = c.clientCpus;
        // Each database made ready by its own means, in the order of kDatabases.
        const std::function<std::optional<bench::OfficeDatabase>(std::string&)> ready[] = {
            [&](std::string&) { return std::optional(SqliteCopy(kept, c.cache->Folder())); },
            [&](std::string& why) { return FirebirdSeeded(c.binDir, c.cache->PasswordFile(), why); },
        };
        for (std::size_t d = 0; d < std::size(kDatabases); ++d) {
            if (std::find(wanted.begin(), wanted.end(), kDatabases[d]) == wanted.end()) continue;
            std::string why;
            if (auto database = ready[d](why)) bench::RunOffice(c.goals, load, *database);
            else c.goals.Missing(std::string("office ") + kDatabases[d], why);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_office: %s\n", e.what());
        return 1;
    }
    return c.goals.Finish(check);
}
