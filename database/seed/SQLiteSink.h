#pragma once
#include <array>
#include <string>

#include "Sink.h"

struct sqlite3;
struct sqlite3_stmt;

namespace seed {

// Creates a new SQLite database file with the schema and takes rows through
// prepared statements in one transaction. Commit makes it durable and
// switches the file to WAL; without Commit nothing is kept.
class SQLiteSink : public Sink {
public:
    // Fails when the file exists, unless `replace` is set.
    SQLiteSink(const std::string& path, bool replace);
    ~SQLiteSink() override;
    void Insert(Table table, const std::vector<rtl::Variant>& values) override;
    void Commit();

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    std::array<sqlite3_stmt*, kTableCount> statements_{};
    bool committed_ = false;
};

}  // namespace seed
