#pragma once
#include <array>
#include <string>
#include <string_view>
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
    void Prepare(std::string_view sqlText) override { Statement(sqlText); }

private:
    // A prepared statement and, once known, the fields of its result.
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        std::vector<db::FieldDef> fields;
        bool fieldsFixed = false;  // every column has a declared type
    };
    Prepared& Statement(std::string_view sqlText);
    void FinalizeAll();
    void Bind(sqlite3_stmt* stmt, const std::vector<rtl::Variant>& params);
    // Binds and steps to the first row. Returns the step's code.
    int Start(Prepared& prepared, const std::vector<rtl::Variant>& params);
    // The result's fields: the prepared ones when every column is declared,
    // else made into `computed` from the first row's values.
    const std::vector<db::FieldDef>& FieldsOf(const Prepared& prepared, int rc, std::vector<db::FieldDef>& computed) const;
    [[noreturn]] void Fail(const char* what) const;

    sqlite3* db_;
    const EngineDialect& dialect_;
    // Found by the text itself: a call copies nothing to look its statement up.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, Prepared, TextHash, std::equal_to<>> statements_;
    // The statements last found, by where their text sits: a program's texts
    // are mostly constants, so a call compares its text once instead of
    // hashing it. A slot whose text differs is looked up and taken over.
    struct Recent {
        const char* at = nullptr;
        const std::string* text = nullptr;
        Prepared* prepared = nullptr;
    };
    std::array<Recent, 16> recent_{};
    int reading_ = 0;  // ForEachRow calls under way
};

}  // namespace sql
