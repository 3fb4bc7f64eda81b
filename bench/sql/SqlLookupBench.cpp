// Indexed lookups through the query layer (TADOIBQuery on a Connection's
// SQLite handle) and through the bare sqlite3 API, on one seeded database, in
// the same run. The *_Ratio benchmarks interleave the two and report the ratio
// of their CPU times as a counter.
//   REC_BENCH_DB=FILE bench_sql [benchmark flags]
// Without REC_BENCH_DB it uses the kept rec-seed database of REC_BENCH_ACCOUNTS
// accounts (default 1000000), made on first use. Goal: the layer at most 2x
// the bare API for each query; --check exits non-zero when one is missed.
// Both sides run on the same thread, pinned to one CPU.
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "CounterReporter.h"
#include "Goals.h"
#include "SeedCache.h"
#include "rtl/Exceptions.h"
#include "sql/ADOIBQuery.h"
#include "sql/Connection.h"
#include "sql/SQLiteDialect.h"

namespace {

struct Database {
    std::string path;
    std::vector<std::pair<std::string, std::string>> entries;  // (branch, entry) of renegotiations
};

void LoadEntries(Database& d) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Spread over the whole key range.
    sqlite3_prepare_v2(db, "SELECT CDFILIALNF, NRLANCTONF FROM HISTRENEGOFIN ORDER BY random() LIMIT 4096", -1,
                       &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        d.entries.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

std::string& BinDir() {
    static std::string dir;
    return dir;
}

// Opened once, on first use, with the application object QtSql needs.
Database& Shared() {
    static Database* database = [] {
        sql::InitSQLiteForThreads();
        static int argc = 1;
        static char name[] = "bench_sql";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        auto* d = new Database;
        if (const char* path = std::getenv("REC_BENCH_DB")) {
            d->path = path;
        } else {
            const char* size = std::getenv("REC_BENCH_ACCOUNTS");
            bench::SeedCache cache(BinDir());
            d->path = cache.Accounts(size ? std::strtoull(size, nullptr, 10) : 1'000'000);
        }
        LoadEntries(*d);
        if (d->entries.empty()) {
            std::fprintf(stderr, "no renegotiations in %s\n", d->path.c_str());
            std::exit(1);
        }
        return d;
    }();
    return *database;
}

sql::ConnectionSettings Settings() {
    sql::ConnectionSettings s;
    s.path = QString::fromStdString(Shared().path);
    return s;
}

// Process CPU time; the benchmarks run on one thread. Differences of these
// microsecond readings are unbiased, so sums over many lookups are exact enough.
double CpuNanoseconds() { return static_cast<double>(std::clock()) * (1e9 / CLOCKS_PER_SEC); }

// Runs the layer and the bare side on the same i-th key, taking turns at going
// first, since whoever goes second finds the key's pages warm; counters: CPU
// time of each and their ratio.
template <class Layer, class Bare>
void TakeTurns(benchmark::State& state, Layer layer, Bare bare) {
    std::size_t i = 0;
    double layerNs = 0, bareNs = 0;
    for (auto _ : state) {
        const bool layerFirst = i % 2 == 0;
        const double t0 = CpuNanoseconds();
        if (layerFirst) layer(i);
        else bare(i);
        const double t1 = CpuNanoseconds();
        if (layerFirst) bare(i);
        else layer(i);
        const double t2 = CpuNanoseconds();
        layerNs += layerFirst ? t1 - t0 : t2 - t1;
        bareNs += layerFirst ? t2 - t1 : t1 - t0;
        ++i;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["layer_us"] = layerNs / n / 1000.0;
    state.counters["bare_us"] = bareNs / n / 1000.0;
    state.counters["layer/bare"] = bareNs > 0 ? layerNs / bareNs : 0.0;
}

// --- accounts of one entry ------------------------------------------------

const char* const kAccountsText =
    "SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC, CDFILIBOLREC"
    " FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ? ORDER BY NRSEQVENREC";

// The query as a screen declares it: texts, parameters and fields.
class LayerLookup {
public:
    LayerLookup() : connection_(Settings(), QStringLiteral("bench-layer")) {
        q_ = new sql::TADOIBQuery(&owner_, QStringLiteral("qryContas"));
        q_->SQL = {"SELECT DTATUAVENREC, NRSEQVENREC, NRPARCELAREC, DSCONTAREC, VRATUAREC, IDSTATREC, NRLANBOLREC,",
                   "       CDFILIBOLREC", "FROM CONTAREC", "WHERE CDFILIALNF = :CDFILIALNF AND NRLANCTONF = :NRLANCTONF",
                   "ORDER BY NRSEQVENREC"};
        new db::TDateTimeField(&owner_, QStringLiteral("qryContasDTATUAVENREC"), *q_, "DTATUAVENREC");
        for (const char* name : {"NRSEQVENREC", "NRPARCELAREC", "DSCONTAREC"})
            new sql::TADOIBStringField(&owner_, QStringLiteral("qryContas") + QLatin1String(name), *q_, name);
        new db::TFloatField(&owner_, QStringLiteral("qryContasVRATUAREC"), *q_, "VRATUAREC");
        for (const char* name : {"IDSTATREC", "NRLANBOLREC", "CDFILIBOLREC"})
            new sql::TADOIBStringField(&owner_, QStringLiteral("qryContas") + QLatin1String(name), *q_, name);
        q_->SetConnection(&connection_);
        branch_ = &q_->ParamByName("CDFILIALNF");
        entry_ = &q_->ParamByName("NRLANCTONF");
        description_ = &q_->FieldByName("DSCONTAREC");
    }
    ~LayerLookup() {
        for (QObject* child : owner_.children()) delete child;
    }
    std::size_t Run(const std::pair<std::string, std::string>& key) {
        std::size_t rows = 0;
        q_->Close();
        branch_->SetAsString(key.first);
        entry_->SetAsString(key.second);
        q_->Open();
        for (q_->First(); !q_->Eof(); q_->Next()) {
            benchmark::DoNotOptimize(description_->AsString());
            ++rows;
        }
        return rows;
    }

private:
    sql::Connection connection_;
    QObject owner_;
    sql::TADOIBQuery* q_ = nullptr;
    sql::TParam* branch_ = nullptr;
    sql::TParam* entry_ = nullptr;
    db::TField* description_ = nullptr;
};

// The bare side opens the file as the query layer's connection does
// (read-write, WAL, mmap), so the difference is the layer alone.
sqlite3* OpenBare() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Shared().path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw rtl::EDatabaseError("cannot open " + Shared().path);
    }
    const std::string mmap = "PRAGMA mmap_size=" + std::to_string(static_cast<long long>(Settings().mmapMb) << 20);
    sqlite3_exec(db, mmap.c_str(), nullptr, nullptr, nullptr);
    sql::RegisterDialectObjects(db);
    return db;
}

class BareLookup {
public:
    explicit BareLookup(const char* text) : db_(OpenBare()) {
        sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    ~BareLookup() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    std::size_t Run(const std::pair<std::string, std::string>& key) {
        sqlite3_bind_text(stmt_, 1, key.first.data(), static_cast<int>(key.first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt_, 2, key.second.data(), static_cast<int>(key.second.size()), SQLITE_TRANSIENT);
        std::size_t rows = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            // Every column, as the query layer reads them.
            for (int c = 0; c < 8; ++c) {
                if (c == 4) benchmark::DoNotOptimize(sqlite3_column_double(stmt_, c));
                else benchmark::DoNotOptimize(sqlite3_column_text(stmt_, c));
            }
            ++rows;
        }
        sqlite3_reset(stmt_);
        return rows;
    }
    // One-parameter form, for the company query.
    void RunCode(const char* code) {
        sqlite3_bind_text(stmt_, 1, code, 2, SQLITE_STATIC);
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt_, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt_, 1));
        }
        sqlite3_reset(stmt_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void BM_AccountsByEntry_TADOIBQuery(benchmark::State& state) {
    const auto& entries = Shared().entries;
    LayerLookup layer;
    std::size_t i = 0, rows = 0;
    for (auto _ : state) rows += layer.Run(entries[i++ % entries.size()]);
    state.counters["rows/lookup"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

void BM_AccountsByEntry_BareSQLite(benchmark::State& state) {
    const auto& entries = Shared().entries;
    BareLookup bare(kAccountsText);
    std::size_t i = 0, rows = 0;
    for (auto _ : state) rows += bare.Run(entries[i++ % entries.size()]);
    state.counters["rows/lookup"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

// Both, alternating on the same keys; counters: CPU time of each and their ratio.
void BM_AccountsByEntry_Ratio(benchmark::State& state) {
    const auto& entries = Shared().entries;
    LayerLookup layer;
    BareLookup bare(kAccountsText);
    TakeTurns(
        state, [&](std::size_t i) { layer.Run(entries[i % entries.size()]); },
        [&](std::size_t i) { bare.Run(entries[i % entries.size()]); });
}

// --- the screen's company query (InterBase text, PARAM and NVLSTR) -------

class CompanyLookup {
public:
    CompanyLookup() : connection_(Settings(), QStringLiteral("bench-company")) {
        q_ = new sql::TADOIBQuery(&owner_, QStringLiteral("qryEmpresa"));
        q_->SQL_IB = {"SELECT CDEMPRESA, NMEMPRESA", "FROM EMPRESA,", "     PARAM(:P_CDEMPRESA)P1",
                      "WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA)", "ORDER BY CDEMPRESA"};
        new sql::TADOIBStringField(&owner_, QStringLiteral("qryEmpresaCDEMPRESA"), *q_, "CDEMPRESA", 2);
        name_ = new sql::TADOIBStringField(&owner_, QStringLiteral("qryEmpresaNMEMPRESA"), *q_, "NMEMPRESA", 40);
        q_->SetConnection(&connection_);
    }
    ~CompanyLookup() {
        for (QObject* child : owner_.children()) delete child;
    }
    void Run(const char* code) {
        q_->Close();
        q_->ParamByName("P_CDEMPRESA").SetAsString(code);
        q_->Open();
        benchmark::DoNotOptimize(name_->AsString());
    }

private:
    sql::Connection connection_;
    QObject owner_;
    sql::TADOIBQuery* q_ = nullptr;
    db::TField* name_ = nullptr;
};

const char* const kCompanyText =
    "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA, PARAM(?)P1 WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA)"
    " ORDER BY CDEMPRESA";
const char* const kCodes[] = {"01", "02", "03", "04", "05", "06"};

void BM_CompanyByCode_TADOIBQuery(benchmark::State& state) {
    Shared();
    CompanyLookup layer;
    std::size_t i = 0;
    for (auto _ : state) layer.Run(kCodes[i++ % 6]);
}

void BM_CompanyByCode_BareSQLite(benchmark::State& state) {
    Shared();
    BareLookup bare(kCompanyText);
    std::size_t i = 0;
    for (auto _ : state) bare.RunCode(kCodes[i++ % 6]);
}

void BM_CompanyByCode_Ratio(benchmark::State& state) {
    Shared();
    CompanyLookup layer;
    BareLookup bare(kCompanyText);
    TakeTurns(
        state, [&](std::size_t i) { layer.Run(kCodes[i % 6]); }, [&](std::size_t i) { bare.RunCode(kCodes[i % 6]); });
}

}  // namespace

BENCHMARK(BM_AccountsByEntry_TADOIBQuery);
BENCHMARK(BM_AccountsByEntry_BareSQLite);
BENCHMARK(BM_AccountsByEntry_Ratio);
BENCHMARK(BM_CompanyByCode_TADOIBQuery);
BENCHMARK(BM_CompanyByCode_BareSQLite);
BENCHMARK(BM_CompanyByCode_Ratio);

int main(int argc, char** argv) {
    const bool check = bench::TakeCheckFlag(argc, argv);
    BinDir() = std::getenv("REC_BIN_DIR") ? std::getenv("REC_BIN_DIR")
                                           : std::filesystem::path(argv[0]).parent_path().string();
    bench::CounterReporter reporter;
    if (!bench::RunOnOneCpu(argc, argv, reporter)) return 2;

    bench::Goals goals;
    for (const char* ratio : {"BM_AccountsByEntry_Ratio", "BM_CompanyByCode_Ratio"})
        bench::CounterAtMost(goals, reporter, ratio, "layer/bare", std::string(ratio + 3) + " layer/bare", 2.0);
    return goals.Finish(check);
}
