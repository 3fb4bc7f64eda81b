#pragma once
#include <string>
#include <unordered_map>

#include "sql/EngineDialect.h"
#include "sql/StatementRunner.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// The SQLite way to run statements: straight on the connection's native
// handle, each text prepared once and kept for reuse, rows read in place.
// The handle stays the QtSql connection's, which outlives this.
class SQLiteStatements final : public StatementRunner {
public:
    SQLiteStatements(sqlite3* handle, const EngineDialect& dialect) : db_(handle), dialect_(dialect) {}
    ~SQLiteStatements() override;
    SQLiteStatements(const SQLiteStatements&) = delete;
    SQLiteStatements& operator=(const SQLiteStatements&) = delete;

    db::RowTable Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) override;
    void ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                    const std::function<void(const ResultRow&)>& onRow) override;
    long long Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) override;

private:
    // A prepared statement and, once known, the fields of its result.
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        std::vector<db::FieldDef> fields;
        bool fieldsFixed = false;  // every column has a declared type
    };
    Prepared& Prepare(std::string_view sqlText);
    void FinalizeAll();
    void Bind(sqlite3_stmt* stmt, const std::vector<rtl::Variant>& params);
    // Binds and steps to the first row; `fields` gets the result's. Returns
    // the step's code.
    int Start(Prepared& prepared, const std::vector<rtl::Variant>& params, std::vector<db::FieldDef>& fields);
    [[noreturn]] void Fail(const char* what) const;

    sqlite3* db_;
    const EngineDialect& dialect_;
    std::unordered_map<std::string, Prepared> statements_;
    int reading_ = 0;  // ForEachRow calls under way
};

}  // namespace sql
