/*
 * Runs SQL text on a native SQLite handle and turns the cells into typed values. Select,
 * ForEachRow and Execute all take their statement from Statement(), which prepares a text on first
 * use and later finds it in a cache. They then bind, step until SQLite reports the end, and leave
 * through ResetOnExit so the cached statement can run again. Select copies the rows into a table,
 * while ForEachRow hands out a view of the current row. A failed SQLite call goes through Fail,
 * which reads the error from the connection, so no other call may come between.
 */
#include "SQLiteStatements.h"

#include <cstdint>
#include <cstring>
#include <sqlite3.h>
#include <strings.h>

#include "rtl/Exceptions.h"
#include "sql/SQLiteBind.h"
#include "sql/Values.h"

namespace sql {
namespace {

// Enough for every text a program runs over and over; past it the cache
// starts afresh rather than grow without bound.
constexpr std::size_t kMaxPreparedStatements = 128;

bool Contains(const char* haystack, const char* needle) { return strcasestr(haystack, needle) != nullptr; }

// The order of the tests decides when a declared type holds several of the words, so the character
// types go first. A declared type that matches none, such as BLOB, keeps FieldDef's default type;
// `firstRowType` counts only when nothing is declared.
db::FieldDef DefFromDeclared(const char* name, const char* declared, int firstRowType) {
    db::FieldDef def;
    def.name = name ? name : "";
    if (declared && *declared) {
        if (Contains(declared, "CHAR") || Contains(declared, "TEXT") || Contains(declared, "CLOB")) {
            def.type = db::FieldType::String;
            // "VARCHAR(40)" gives size 40, as atoi stops at the closing bracket; plain "TEXT"
            // leaves the size as it was.
            if (const char* open = std::strchr(declared, '(')) def.size = std::atoi(open + 1);
        } else if (Contains(declared, "DATE") || Contains(declared, "TIME")) {
            def.type = db::FieldType::DateTime;
        } else if (Contains(declared, "INT")) {
            def.type = db::FieldType::Integer;
        } else if (Contains(declared, "NUM") || Contains(declared, "DEC") || Contains(declared, "REAL") ||
                   Contains(declared, "FLOA") || Contains(declared, "DOUB")) {
            def.type = db::FieldType::Float;
        } else if (Contains(declared, "BOOL")) {
            def.type = db::FieldType::Boolean;
        }
        return def;
    }
    switch (firstRowType) {
    case SQLITE_INTEGER: def.type = db::FieldType::Integer; break;
    case SQLITE_FLOAT: def.type = db::FieldType::Float; break;
    // Text, blob and NULL all end here, so a computed column that is NULL in the first row is read
    // as text for the whole result.
    default: def.type = db::FieldType::String; break;
    }
    return def;
}

// A cell's text, or nothing for NULL. The statement is asked once per cell;
// its value's text and length come without the statement's per-call checks
// (a long list reads a million cells). The value is unprotected, which is
// sound because a connection is used by one thread at a time.
std::optional<std::string_view> CellText(sqlite3_stmt* stmt, int col, const db::FieldDef& def) {
    sqlite3_value* value = sqlite3_column_value(stmt, col);
    // The text must be fetched before its length: this call may convert the value to UTF-8, and
    // sqlite3_value_bytes then measures the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text) {
        // SQLite returns a null pointer both for NULL and when a conversion runs out of memory;
        // the value's type tells them apart.
        if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
        throw rtl::EDatabaseError("Memória insuficiente ao ler a coluna " + def.name + ".");
    }
    return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

rtl::TDateTime CellDateTime(sqlite3_stmt* stmt, int col, const db::FieldDef& def) {
    const std::string_view text = CellText(stmt, col, def).value_or(std::string_view());
    const auto parsed = ParseIsoDateTime(text);
    if (!parsed) throw rtl::EDatabaseError("Data inválida na coluna " + def.name + ": " + std::string(text));
    return *parsed;
}

// NULL and an empty text look the same in this result; TextOrNull keeps them apart.
std::string_view CellTrimmedText(sqlite3_stmt* stmt, int col, const db::FieldDef& def) {
    return TrimRight(CellText(stmt, col, def).value_or(std::string_view()));
}

// The field's type picks the read, not what the cell stores, because SQLite lets a column hold
// values of other types: the text "12" in an integer column is converted to 12. NULL is tested
// first, since the numeric reads would turn it into 0.
void ReadCell(sqlite3_stmt* stmt, int col, db::RowTable& table, std::size_t row) {
    if (sqlite3_column_type(stmt, col) == SQLITE_NULL) {
        table.SetNull(row, static_cast<std::size_t>(col));
        return;
    }
    const auto c = static_cast<std::size_t>(col);
    switch (table.Fields()[c].type) {
    case db::FieldType::Integer: table.SetInteger(row, c, sqlite3_column_int64(stmt, col)); break;
    case db::FieldType::Float: table.SetFloat(row, c, sqlite3_column_double(stmt, col)); break;
    case db::FieldType::Boolean: table.SetBoolean(row, c, sqlite3_column_int64(stmt, col) != 0); break;
    case db::FieldType::DateTime: table.SetDateTime(row, c, CellDateTime(stmt, col, table.Fields()[c])); break;
    case db::FieldType::String: table.SetText(row, c, CellTrimmedText(stmt, col, table.Fields()[c])); break;
    }
}

// The statement's current row, read in place.
class StatementRow final : public ResultRow {
public:
    // Keeps references only, so the fields must outlive the row. Text views it returns hold until
    // the statement is stepped or reset.
    StatementRow(sqlite3_stmt* stmt, const std::vector<db::FieldDef>& fields) : stmt_(stmt), fields_(fields) {}
    const std::vector<db::FieldDef>& Fields() const override { return fields_; }
    bool IsNull(std::size_t col) const override { return sqlite3_column_type(stmt_, Col(col)) == SQLITE_NULL; }
    std::string_view Text(std::size_t col) const override { return CellTrimmedText(stmt_, Col(col), fields_[col]); }
    std::optional<std::string_view> TextOrNull(std::size_t col) const override {
        const auto text = CellText(stmt_, Col(col), fields_[col]);
        if (!text) return std::nullopt;
        return TrimRight(*text);
    }
    // NULL gives a default TDateTime, while text that does not parse throws with the column's
    // name.
    rtl::TDateTime DateTime(std::size_t col) const override {
        const auto text = CellText(stmt_, Col(col), fields_[col]);
        if (!text) return rtl::TDateTime();
        const auto parsed = ParseIsoDateTime(*text);
        if (!parsed) throw rtl::EDatabaseError("Data inválida na coluna " + fields_[col].name + ": " + std::string(*text));
        return *parsed;
    }
    double Float(std::size_t col) const override { return sqlite3_column_double(stmt_, Col(col)); }
    std::int64_t Integer(std::size_t col) const override { return sqlite3_column_int64(stmt_, Col(col)); }
    bool Boolean(std::size_t col) const override { return Integer(col) != 0; }

private:
    // SQLite leaves a column index out of range undefined, so it becomes an exception here: with
    // three fields, 0 to 2 pass.
    int Col(std::size_t col) const {
        if (col >= fields_.size()) throw rtl::EDatabaseError("Coluna " + std::to_string(col) + " fora do resultado.");
        return static_cast<int>(col);
    }
    sqlite3_stmt* stmt_;
    const std::vector<db::FieldDef>& fields_;
};

// The errno of the last failed system call on the database file or its
// journal (the WAL): an I/O error often arrives without one of its own.
int LastFileErrno(sqlite3* db) {
    int error = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
    if (error != 0) return error;
    sqlite3_file* journal = nullptr;
    // `pMethods` is null while the journal file is not open, so it is tested before the call
    // through it.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK && journal &&
        journal->pMethods)
        journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &error);
    return error;
}

// Leaves a statement ready for its next use, whatever happened in this one.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    // The reset comes first because SQLite refuses to bind on a statement still being stepped, and
    // it also ends the statement's hold on the database. Clearing then drops the pointers into the
    // caller's parameters.
    ~ResetOnExit() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

SQLiteStatements::~SQLiteStatements() { FinalizeAll(); }

void SQLiteStatements::Fail(const char* what) const {
    NativeError native;
    native.code = sqlite3_extended_errcode(db_);
    native.systemError = sqlite3_system_errno(db_);
    // The low byte of an extended code is its primary code: 778, a write error, gives 10, which is
    // SQLITE_IOERR.
    if (native.systemError == 0 && (native.code & 0xFF) == SQLITE_IOERR) native.systemError = LastFileErrno(db_);
    dialect_.Fail(std::string(what) + ": " + sqlite3_errmsg(db_), native);
}

// The recent slots point into the map, so they must be emptied with it. Any Prepared reference
// obtained earlier is dead after this.
void SQLiteStatements::FinalizeAll() {
    for (auto& [text, prepared] : statements_) sqlite3_finalize(prepared.stmt);
    statements_.clear();
    recent_ = {};
}

SQLiteStatements::Prepared& SQLiteStatements::Statement(std::string_view sqlText) {
    // The shift drops the low four bits of the address, so texts starting in the same 16-byte
    // block share a slot: address 0x1230 gives 0x123, or 291, and slot 3 of 16.
    Recent& slot = recent_[(reinterpret_cast<std::uintptr_t>(sqlText.data()) >> 4) % recent_.size()];
    // The address alone proves nothing, as a buffer may since have been refilled with another
    // text; hence the full comparison.
    if (slot.at == sqlText.data() && *slot.text == sqlText) return *slot.prepared;
    if (auto it = statements_.find(sqlText); it != statements_.end()) {
        // Pointers to an unordered_map's elements survive rehashing, so a slot stays good until
        // FinalizeAll erases them. A text gets its slot on its second use, when the map first
        // finds it.
        slot = {sqlText.data(), &it->first, &it->second};
        return it->second;
    }
    std::string key(sqlText);
    // Statements being read stay prepared: the cache starts afresh later.
    if (statements_.size() >= kMaxPreparedStatements && reading_ == 0) FinalizeAll();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        Fail("Falha ao preparar a consulta");
    // Blank text or a lone comment prepares without error but yields no statement. Throwing here
    // keeps it out of the cache.
    if (!stmt) throw rtl::EDatabaseError("Consulta vazia.");
    Prepared prepared;
    prepared.stmt = stmt;
    const int columns = sqlite3_column_count(stmt);
    // One column without a declared type is enough to clear this: for SELECT ID, COUNT(*) the
    // whole field list is worked out at each run.
    prepared.fieldsFixed = true;
    for (int c = 0; c < columns; ++c) {
        const char* declared = sqlite3_column_decltype(stmt, c);
        if (!declared || !*declared) prepared.fieldsFixed = false;
    }
    if (prepared.fieldsFixed)
        for (int c = 0; c < columns; ++c)
            prepared.fields.push_back(
                DefFromDeclared(sqlite3_column_name(stmt, c), sqlite3_column_decltype(stmt, c), SQLITE_TEXT));
    return statements_.emplace(std::move(key), std::move(prepared)).first->second;
}

void SQLiteStatements::Bind(sqlite3_stmt* stmt, const std::vector<rtl::Variant>& params) {
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt))
        throw rtl::EDatabaseError("Número de parâmetros não confere com a consulta.");
    // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
    for (std::size_t i = 0; i < params.size(); ++i) {
        // The values outlive every step: ResetOnExit clears them before they go.
        const int rc = BindSQLiteValue(stmt, static_cast<int>(i) + 1, params[i], BoundBytes::KeptByCaller);
        if (rc != SQLITE_OK) Fail("Falha ao associar parâmetro");
    }
}

// SQLITE_DONE is a success too: it means the result has no rows.
int SQLiteStatements::Start(Prepared& prepared, const std::vector<rtl::Variant>& params) {
    Bind(prepared.stmt, params);
    const int rc = sqlite3_step(prepared.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("Falha ao executar a consulta");
    return rc;
}

const std::vector<db::FieldDef>& SQLiteStatements::FieldsOf(const Prepared& prepared, int rc,
                                                           std::vector<db::FieldDef>& computed) const {
    // Call this after Start, while the first row is current. The reference returned may be to
    // `computed`, which the caller must then keep alive.
    if (prepared.fieldsFixed) return prepared.fields;
    // Computed columns have no declared type: the first row tells.
    sqlite3_stmt* stmt = prepared.stmt;
    const int columns = sqlite3_column_count(stmt);
    computed.clear();
    computed.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        computed.push_back(DefFromDeclared(sqlite3_column_name(stmt, c), sqlite3_column_decltype(stmt, c),
                                           rc == SQLITE_ROW ? sqlite3_column_type(stmt, c) : SQLITE_TEXT));
    return computed;
}

db::RowTable SQLiteStatements::Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    Prepared& prepared = Statement(sqlText);
    sqlite3_stmt* stmt = prepared.stmt;
    // Set up before binding, so a failed bind or step also leaves the cached statement clean.
    ResetOnExit reset{stmt};
    int rc = Start(prepared, params);
    const int columns = sqlite3_column_count(stmt);
    std::vector<db::FieldDef> computed;
    db::RowTable table(FieldsOf(prepared, rc, computed));
    while (rc == SQLITE_ROW) {
        const std::size_t row = table.AppendRow();
        for (int c = 0; c < columns; ++c) ReadCell(stmt, c, table, row);
        rc = sqlite3_step(stmt);
    }
    // The loop also stops on an error halfway through; throwing then discards the rows read so far
    // instead of returning a short table.
    if (rc != SQLITE_DONE) Fail("Falha ao ler o resultado da consulta");
    return table;
}

void SQLiteStatements::ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                                  const std::function<void(const ResultRow&)>& onRow) {
    Prepared& prepared = Statement(sqlText);
    ResetOnExit reset{prepared.stmt};
    // Raised before any callback can run, so a callback that prepares other texts cannot make
    // Statement() finalize the one being read. The guard lowers it even when `onRow` throws.
    ++reading_;
    struct EndReading {
        int& count;
        ~EndReading() { --count; }
    } end{reading_};
    int rc = Start(prepared, params);
    std::vector<db::FieldDef> computed;
    // The prepared fields stay put: a statement being read is never finalized.
    const StatementRow row(prepared.stmt, FieldsOf(prepared, rc, computed));
    while (rc == SQLITE_ROW) {
        onRow(row);
        rc = sqlite3_step(prepared.stmt);
    }
    if (rc != SQLITE_DONE) Fail("Falha ao ler o resultado da consulta");
}

long long SQLiteStatements::Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    sqlite3_stmt* stmt = Statement(sqlText).stmt;
    ResetOnExit reset{stmt};
    Bind(stmt, params);
    int rc;
    // Rows a command returns, as with RETURNING, are stepped over and dropped, so that it runs to
    // its end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail("Falha ao executar o comando");
    // SQLite counts here only the rows that the latest INSERT, UPDATE or DELETE changed itself,
    // not those changed by its triggers.
    return sqlite3_changes64(db_);
}

}  // namespace sql
