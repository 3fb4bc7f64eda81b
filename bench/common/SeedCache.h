#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Databases made by rec-seed, kept between runs in one folder (by default
// build/bench-data) because the large ones take a minute to make. A kept
// database is used again only while its schema matches what rec-seed creates
// now; otherwise it is made again. Seeding is bounded in time.
class SeedCache {
public:
    // `binDir` holds rec-seed; `folder` empty means <binDir>/../bench-data,
    // unless REC_BENCH_DIR names another.
    SeedCache(std::string binDir, std::string folder = {});

    const std::string& Folder() const { return folder_; }
    const std::string& PasswordFile() const { return passwordFile_; }
    const std::string& Password() const { return password_; }

    // The path of a database of at least `accounts` accounts (seed 3), made
    // now if missing or stale. Throws std::runtime_error on failure.
    std::string Accounts(std::size_t accounts, std::chrono::seconds limit = std::chrono::seconds(900));

private:
    std::string Seed(const std::string& path, std::size_t accounts, std::chrono::seconds limit);
    const std::string& CurrentSchema();

    std::string binDir_, folder_, passwordFile_, password_, schema_;
};

// The CREATE texts of a SQLite database, in name order.
std::string SchemaOf(const std::string& sqlitePath);

// Every row of `sql` (its placeholders bound to `params`) over a SQLite
// database opened read-only, each cell as text. Throws std::runtime_error
// when the statement cannot run.
std::vector<std::vector<std::string>> TextRows(const std::string& sqlitePath, const std::string& sql,
                                               const std::vector<std::string>& params = {});

}  // namespace bench
