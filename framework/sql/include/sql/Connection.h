#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/RowTable.h"
#include "rtl/Variant.h"
#include "sql/ConnectionSettings.h"
#include "sql/EngineDialect.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

// One row of a result as it is read, valid only while the callback that got
// it runs. Text comes without trailing blanks; a null reads as the empty
// text or 0. Throws rtl::EDatabaseError for a value that is not of the type
// asked (a date column holding something else).
class ResultRow {
public:
    virtual ~ResultRow() = default;
    virtual const std::vector<db::FieldDef>& Fields() const = 0;
    virtual bool IsNull(std::size_t col) const = 0;
    virtual std::string_view Text(std::size_t col) const = 0;
    // Text, or nothing for a null, in one read.
    virtual std::optional<std::string_view> TextOrNull(std::size_t col) const = 0;
    virtual rtl::TDateTime DateTime(std::size_t col) const = 0;
    virtual double Float(std::size_t col) const = 0;
    virtual std::int64_t Integer(std::size_t col) const = 0;
    virtual bool Boolean(std::size_t col) const = 0;
};

// One open database connection, used by the thread that opened it. Runs
// statements with positional '?' placeholders and bound values; where the
// driver hands over a native sqlite3 handle it goes straight to it and keeps
// each statement prepared for reuse, elsewhere through QtSql. Text values
// come back without trailing blanks. Failures are sql::EEngineError,
// classified by the engine's dialect from its native codes.
class Connection {
public:
    Connection(const ConnectionSettings& settings, const QString& connectionName);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& Settings() const { return settings_; }
    Engine GetEngine() const { return settings_.engine; }
    // What differs on this connection's engine: ask it, not GetEngine().
    const EngineDialect& DbDialect() const { return *dialect_; }
    Dialect GetDialect() const { return settings_.dialect; }
    const QString& Name() const { return name_; }
    // The QtSql connection, for transactions and statements of one's own.
    QSqlDatabase Database() const;
    // The SQLite handle; null on Firebird.
    sqlite3* SQLiteHandle() const { return sqlite_; }

    // Rows of a query. Column types follow the declared column types
    // (VARCHAR -> text with its size, DATE/TIMESTAMP -> date-time, NUMERIC ->
    // float, INTEGER -> integer); computed columns take the first row's.
    // Throws rtl::EDatabaseError.
    db::RowTable Select(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    // The same rows handed to `onRow` one at a time as the engine gives them,
    // none kept: for results too large to hold twice. `onRow` may run other
    // statements on this connection, not this one (rtl::EDatabaseError).
    void ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                    const std::function<void(const ResultRow&)>& onRow);
    // Runs a statement that returns no rows; returns the rows it changed.
    long long Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params);

    // Sees each statement as it is about to run, with its values.
    std::function<void(const std::string& sqlText, const std::vector<rtl::Variant>& params)> OnStatement;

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
    db::RowTable SelectSQLite(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    // Binds and steps to the first row; `fields` gets the result's. Returns
    // the step's code.
    int StartSQLite(Prepared& prepared, const std::vector<rtl::Variant>& params, std::vector<db::FieldDef>& fields);
    db::RowTable SelectQt(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    void Notify(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    void RefuseIfReading(std::string_view sqlText) const;

    [[noreturn]] void FailSQLite(const char* what) const;
    [[noreturn]] void FailQt(const char* what, const QSqlError& error) const;
    QSqlQuery RunQt(std::string_view sqlText, const std::vector<rtl::Variant>& params);

    ConnectionSettings settings_;
    const EngineDialect* dialect_;
    QString name_;
    sqlite3* sqlite_ = nullptr;
    std::unordered_map<std::string, Prepared> statements_;
    std::vector<std::string> reading_;  // texts of ForEachRow calls under way
};

}  // namespace sql
