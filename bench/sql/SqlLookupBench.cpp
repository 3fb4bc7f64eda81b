// Indexed lookups through the query layer (TADOIBQuery on the shared
// connection's SQLite handle) and through the bare sqlite3 API, on one seeded
// database, in the same run. Prints the ratio of the two at the end.
//   bench_sql [--db FILE] [--accounts N] [benchmark flags]
// Without --db it seeds a temporary database of N accounts (default 1000000).
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "DemoData.h"
#include "SQLiteSink.h"
#include "rtl/Exceptions.h"
#include "sql/ADOIBQuery.h"
#include "sql/Connection.h"
#include "sql/SQLiteDialect.h"

namespace {

std::string g_path;
std::vector<std::pair<std::string, std::string>> g_entries;  // (branch, entry) of generated accounts

const char* const kAccountsText =
    "SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC, CDFILIBOLREC"
    " FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? ORDER BY NRSEQVENREC";

sql::ConnectionSettings Settings() {
    sql::ConnectionSettings s;
    s.path = QString::fromStdString(g_path);
    return s;
}

void BM_AccountsByEntry_TADOIBQuery(benchmark::State& state) {
    sql::Connection connection(Settings(), QStringLiteral("bench"));
    QObject owner;
    auto* q = new sql::TADOIBQuery(&owner, QStringLiteral("qryContas"));
    q->SQL = {"SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC,",
              "       CDFILIBOLREC", "FROM CONTAREC", "WHERE CDFILIALNF = :CDFILIALNF AND NRLANCTONF = :NRLANCTONF",
              "ORDER BY NRSEQVENREC"};
    // Declared fields, as a screen declares them (undeclared ones would be
    // made afresh at every open).
    new db::TDateTimeField(&owner, QStringLiteral("qryContasDTATUAVENREC"), *q, "DTATUAVENREC");
    for (const char* name : {"NRSEQVENREC", "NRPARCELAREC", "DSCONTAREC"})
        new sql::TADOIBStringField(&owner, QStringLiteral("qryContas") + QLatin1String(name), *q, name);
    new db::TFloatField(&owner, QStringLiteral("qryContasVRATUAREC"), *q, "VRATUAREC");
    for (const char* name : {"IDSTATREC", "NRLANBOLREC", "CDFILIBOLREC"})
        new sql::TADOIBStringField(&owner, QStringLiteral("qryContas") + QLatin1String(name), *q, name);
    q->SetConnection(&connection);
    sql::TParam& branch = q->ParamByName("CDFILIALNF");
    sql::TParam& entry = q->ParamByName("NRLANCTONF");
    std::size_t i = 0, rows = 0;
    for (auto _ : state) {
        const auto& key = g_entries[i++ % g_entries.size()];
        q->Close();
        branch.SetAsString(key.first);
        entry.SetAsString(key.second);
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            benchmark::DoNotOptimize(q->FieldByName("DSCONTAREC").AsString());
            ++rows;
        }
    }
    q->Close();
    delete q;
    state.counters["rows/lookup"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// The bare side opens the file as the query layer's connection does
// (read-write, WAL, mmap), so the difference is the layer alone.
sqlite3* OpenBare() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const std::string mmap = "PRAGMA mmap_size=" + std::to_string(static_cast<long long>(Settings().mmapMb) << 20);
    sqlite3_exec(db, mmap.c_str(), nullptr, nullptr, nullptr);
    return db;
}

void BM_AccountsByEntry_BareSQLite(benchmark::State& state) {
    sqlite3* db = OpenBare();
    if (!db) {
        state.SkipWithError("cannot open the database");
        return;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, kAccountsText, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    std::size_t i = 0, rows = 0;
    for (auto _ : state) {
        const auto& key = g_entries[i++ % g_entries.size()];
        sqlite3_bind_text(stmt, 1, key.first.data(), static_cast<int>(key.first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, key.second.data(), static_cast<int>(key.second.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Read every column, as the query layer does.
            for (int c = 0; c < 8; ++c) {
                if (c == 4) benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                else benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            }
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["rows/lookup"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// The screen's company query (InterBase text through PARAM and NVLSTR).
void BM_CompanyByCode_TADOIBQuery(benchmark::State& state) {
    sql::Connection connection(Settings(), QStringLiteral("bench-company"));
    QObject owner;
    auto* q = new sql::TADOIBQuery(&owner, QStringLiteral("qryEmpresa"));
    q->SQL_IB = {"SELECT CDEMPRESA, NMEMPRESA", "FROM EMPRESA,", "     PARAM(:P_CDEMPRESA)P1",
                 "WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA)", "ORDER BY CDEMPRESA"};
    new sql::TADOIBStringField(&owner, QStringLiteral("qryEmpresaCDEMPRESA"), *q, "CDEMPRESA", 2);
    new sql::TADOIBStringField(&owner, QStringLiteral("qryEmpresaNMEMPRESA"), *q, "NMEMPRESA", 40);
    q->SetConnection(&connection);
    const char* codes[] = {"01", "02", "03", "04", "05", "06"};
    std::size_t i = 0;
    for (auto _ : state) {
        q->Close();
        q->ParamByName("P_CDEMPRESA").SetAsString(codes[i++ % 6]);
        q->Open();
        benchmark::DoNotOptimize(q->FieldByName("NMEMPRESA").AsString());
    }
    q->Close();
    delete q;
}

void BM_CompanyByCode_BareSQLite(benchmark::State& state) {
    sqlite3* db = OpenBare();
    if (!db) {
        state.SkipWithError("cannot open the database");
        return;
    }
    sql::RegisterDialectObjects(db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db,
                       "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA, PARAM(?)P1"
                       " WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA) ORDER BY CDEMPRESA",
                       -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    const char* codes[] = {"01", "02", "03", "04", "05", "06"};
    std::size_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, codes[i++ % 6], 2, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

BENCHMARK(BM_AccountsByEntry_TADOIBQuery);
BENCHMARK(BM_AccountsByEntry_BareSQLite);
BENCHMARK(BM_CompanyByCode_TADOIBQuery);
BENCHMARK(BM_CompanyByCode_BareSQLite);

// Keeps each benchmark's CPU time per iteration for the ratios at the end:
// both sides run on one thread from cached pages, and CPU time stays honest
// when the shared machine is busy.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean"))
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

void LoadEntries() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Entries of renegotiations, spread over the whole key range.
    sqlite3_prepare_v2(db, "SELECT CDFILIALNF, NRLANCTONF FROM HISTRENEGOFIN ORDER BY random() LIMIT 4096", -1,
                       &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        g_entries.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    sql::InitSQLiteForThreads();
    QCoreApplication app(argc, argv);
    std::size_t accounts = 1'000'000;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc) g_path = argv[++i];
        else if (std::strcmp(argv[i], "--accounts") == 0 && i + 1 < argc) accounts = std::stoull(argv[++i]);
        else rest.push_back(argv[i]);
    }
    std::filesystem::path temporary;
    if (g_path.empty()) {
        temporary = std::filesystem::temp_directory_path() / ("bench_sql-" + std::to_string(getpid()) + ".db");
        g_path = temporary.string();
        const auto start = std::chrono::steady_clock::now();
        seed::SQLiteSink sink(g_path, true);
        seed::DemoOptions options;
        options.accounts = accounts;
        options.today = rtl::Date();
        options.passwordHash = [](const std::string&) { return std::string("$argon2id$bench"); };
        const seed::DemoSummary summary = seed::GenerateDemoData(options, sink);
        sink.Commit();
        std::fprintf(stderr, "seeded %zu accounts, %zu renegotiations in %.1f s\n", summary.accounts,
                     summary.renegotiations,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    LoadEntries();
    if (g_entries.empty()) {
        std::fprintf(stderr, "no renegotiations in %s\n", g_path.c_str());
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ratio = [&](const char* name) {
        const std::string layer = std::string("BM_") + name + "_TADOIBQuery";
        const std::string bare = std::string("BM_") + name + "_BareSQLite";
        if (reporter.times.count(layer) && reporter.times.count(bare))
            std::printf("%s: TADOIBQuery / bare sqlite3 (CPU time) = %.2f\n", name, reporter.times[layer] / reporter.times[bare]);
    };
    ratio("AccountsByEntry");
    ratio("CompanyByCode");
    if (!temporary.empty())
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(temporary.string() + suffix);
    return 0;
}
