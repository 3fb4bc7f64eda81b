#pragma once
#include <array>
#include <string>

#include "Sink.h"

struct sqlite3;
struct sqlite3_stmt;

namespace seed {

// Creates a new SQLite database file with the schema and takes rows through
// prepared statements in one transaction. Commit makes it durable, switches
// it to WAL and puts it in place; without Commit nothing is kept and a file
// already at the path is left as it was.
class SQLiteSink : public DatabaseSink {
public:
    // Fails when the file exists, unless `replace` is set.
    SQLiteSink(const std::string& path, bool replace);
    ~SQLiteSink() override;
    void Insert(Table table, const std::vector<rtl::Variant>& values) override;
    void Commit() override;

private:
    void Close();

    std::string path_;
    std::string building_;
    sqlite3* db_ = nullptr;
    std::array<sqlite3_stmt*, kTableCount> statements_{};
    bool committed_ = false;
};

}  // namespace seed
