/*
 * Keeps seeded SQLite databases in a folder and makes one again when its schema no longer matches.
 * Accounts is the way in: it compares SchemaOf the kept file with CurrentSchema, which seeds a
 * tiny probe once per object, and calls Seed on a mismatch. The password file made by the
 * constructor is passed to every seeding. TextRows stands apart and reads any SQLite file.
 */
#include "SeedCache.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace bench {

namespace fs = std::filesystem;

SeedCache::SeedCache(std::string binDir, std::string folder) : binDir_(std::move(binDir)), folder_(std::move(folder)) {
    if (folder_.empty()) {
        const char* env = std::getenv("REC_BENCH_DIR");
        // A binDir of "build/bin" gives "build/bench-data".
        folder_ = env ? env : (fs::path(binDir_).parent_path() / "bench-data").string();
    }
    fs::create_directories(folder_);
    passwordFile_ = folder_ + "/operator-password";
    // Made once and then kept, because the databases in the folder were seeded with this file.
    if (!fs::exists(passwordFile_)) {
        std::random_device rd;
        std::string pw;
        for (int i = 0; i < 24; ++i) pw += "abcdefghijkmnopqrstuvwxyz23456789"[rd() % 33];
        {
            // The enclosing block closes the stream, so the text is written out before the file is
            // read back below.
            std::ofstream out(passwordFile_);
            out << pw << "\n";
        }
        fs::permissions(passwordFile_, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Read back whether new or old; >> stops at the newline and leaves it out.
    std::ifstream(passwordFile_) >> password_;
}

// Texts are sorted, so the order of creation does not matter. A file that cannot be opened or
// queried gives an empty string, which differs from a real schema and so leads Accounts to seed
// again.
std::string SchemaOf(const std::string& sqlitePath) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The version row too: a version may change only what SQLite does not keep (rights).
        if (sqlite3_prepare_v2(db,
                               "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL UNION ALL "
                               "SELECT 'version ' || MAX(NRVERSAO) FROM VERSAOESQUEMA ORDER BY 1",
                               -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out += ";\n";
            }
        }
        // Runs after a failed prepare as well: finalizing a null statement does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Builds under a ".tmp" name and renames at the end, so a failed seeding leaves the database at
// path as it was.
std::string SeedCache::Seed(const std::string& path, std::size_t accounts, std::chrono::seconds limit) {
    const support::RunResult seeded = support::RunProgram(
        binDir_ + "/rec-seed",
        {"--engine", "sqlite", "--path", path + ".tmp", "--password-file", passwordFile_, "--accounts",
         std::to_string(accounts), "--seed", "3", "--force"},
        {}, limit);
    if (seeded.exitCode != 0) throw std::runtime_error("rec-seed falhou:\n" + seeded.output);
    // A log left beside the database this one replaces would be replayed onto it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    fs::rename(path + ".tmp", path);
    return path;
}

// The probe costs one seeding of a single account; schema_ keeps the answer for later calls.
const std::string& SeedCache::CurrentSchema() {
    if (schema_.empty()) {
        const std::string probe = folder_ + "/schema-probe.db";
        Seed(probe, 1, std::chrono::seconds(60));
        schema_ = SchemaOf(probe);
        fs::remove(probe);
    }
    return schema_;
}

std::string SeedCache::Accounts(std::size_t accounts, std::chrono::seconds limit) {
    const std::string path = folder_ + "/accounts-" + std::to_string(accounts) + ".db";
    // The existence test comes first, so a missing file does not reach the comparison.
    if (fs::exists(path) && SchemaOf(path) == CurrentSchema()) return path;
    std::printf("# semeando %s (%zu contas)...\n", path.c_str(), accounts);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    Seed(path, accounts, limit);
    std::printf("# semeado em %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::fflush(stdout);
    return path;
}

std::vector<std::vector<std::string>> TextRows(const std::string& sqlitePath, const std::string& sql,
                                               const std::vector<std::string>& params) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // Copied before the close, because the message belongs to the handle; db is null only when
        // SQLite could not allocate it.
        const std::string why = db ? sqlite3_errmsg(db) : "sem memória";
        sqlite3_close(db);
        throw std::runtime_error(sqlitePath + ": " + why);
    }
    // SQLite numbers its parameters from 1.
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            // A NULL cell and an empty text come out the same.
            row.emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

}  // namespace bench
