/*
 * Runs SQL text with positional parameters on one named connection, opened through Qt. If the Qt
 * driver exposes a sqlite3 handle, statements go straight to the SQLite C API and stay prepared in
 * a cache keyed by their text; otherwise they go through QSqlQuery. Select, ForEachRow and Execute
 * first refuse a text that is being read, then notify the hook, then take one of the two routes.
 * ForEachRow keeps its text in reading_ while its callback may run, which also stops Prepare from
 * clearing the cache. Engine errors end in the dialect's Fail, which throws.
 */
#include "sql/Connection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cctype>
#include <cstring>
#include <sqlite3.h>
#include <strings.h>

#include "rtl/Exceptions.h"
#include "sql/SQLiteBind.h"
#include "sql/EngineFailure.h"
#include "sql/Values.h"
#include "sql/EngineDialect.h"

namespace sql {
namespace {

// Enough for every text a program runs over and over; past it the cache
// starts afresh rather than grow without bound.
constexpr std::size_t kMaxPreparedStatements = 128;

bool Contains(const char* haystack, const char* needle) { return strcasestr(haystack, needle) != nullptr; }

// A declared type is matched by substring, ignoring case, and the first test that fits wins:
// TIMESTAMP becomes DateTime through TIME, NUMERIC(10,2) becomes Float through NUM. Without a
// declared type, as for COUNT(*), the storage class seen in the first row decides, and a NULL
// there gives String.
db::FieldDef DefFromDeclared(const char* name, const char* declared, int firstRowType) {
    db::FieldDef def;
    def.name = name ? name : "";
    if (declared && *declared) {
        if (Contains(declared, "CHAR") || Contains(declared, "TEXT") || Contains(declared, "CLOB")) {
            def.type = db::FieldType::String;
            // atoi stops at the first non-digit, so VARCHAR(30) gives 30; without a parenthesis
            // the size keeps its default.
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
    default: def.type = db::FieldType::String; break;
    }
    return def;
}

// A cell's text, or nothing for NULL. The statement is asked once per cell;
// its value's text and length come without the statement's per-call checks
// (a long list reads a million cells). The value is unprotected, which is
// sound because a connection is used by one thread at a time.
std::optional<std::string_view> SQLiteCellText(sqlite3_stmt* stmt, int col, const db::FieldDef& def) {
    sqlite3_value* value = sqlite3_column_value(stmt, col);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // A null pointer means either SQL NULL or a failed allocation during the conversion to text;
    // the type tells them apart.
    if (!text) {
        if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
        throw rtl::EDatabaseError("Memória insuficiente ao ler a coluna " + def.name + ".");
    }
    return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// Callers turn NULL away first, since here it would reach the parser as empty text. Text that does
// not parse raises an error naming the column.
rtl::TDateTime SQLiteDateTime(sqlite3_stmt* stmt, int col, const db::FieldDef& def) {
    const std::string_view text = SQLiteCellText(stmt, col, def).value_or(std::string_view());
    const auto parsed = ParseIsoDateTime(text);
    if (!parsed) throw rtl::EDatabaseError("Data inválida na coluna " + def.name + ": " + std::string(text));
    return *parsed;
}

// NULL and an empty cell both give an empty view; SQLiteRow::TextOrNull keeps them apart. The view
// points into SQLite's memory and dies with the statement's next step or reset.
std::string_view SQLiteText(sqlite3_stmt* stmt, int col, const db::FieldDef& def) {
    return TrimRight(SQLiteCellText(stmt, col, def).value_or(std::string_view()));
}

// The cell's type is asked before its value, because SQLite leaves sqlite3_column_type undefined
// once a read has converted the cell. After that the field's type, not the storage class, picks
// the getter, so an integer stored in a Float column comes out as a double.
void ReadSQLiteCell(sqlite3_stmt* stmt, int col, db::RowTable& table, std::size_t row) {
    if (sqlite3_column_type(stmt, col) == SQLITE_NULL) {
        table.SetNull(row, static_cast<std::size_t>(col));
        return;
    }
    const auto c = static_cast<std::size_t>(col);
    switch (table.Fields()[c].type) {
    case db::FieldType::Integer: table.SetInteger(row, c, sqlite3_column_int64(stmt, col)); break;
    case db::FieldType::Float: table.SetFloat(row, c, sqlite3_column_double(stmt, col)); break;
    case db::FieldType::Boolean: table.SetBoolean(row, c, sqlite3_column_int64(stmt, col) != 0); break;
    case db::FieldType::DateTime: table.SetDateTime(row, c, SQLiteDateTime(stmt, col, table.Fields()[c])); break;
    case db::FieldType::String: table.SetText(row, c, SQLiteText(stmt, col, table.Fields()[c])); break;
    }
}

// The statement's current row, read in place.
class SQLiteRow final : public ResultRow {
public:
    // The statement and the field list must outlive this object. Each step of the statement
    // changes what the same object returns.
    SQLiteRow(sqlite3_stmt* stmt, const std::vector<db::FieldDef>& fields) : stmt_(stmt), fields_(fields) {}
    const std::vector<db::FieldDef>& Fields() const override { return fields_; }
    bool IsNull(std::size_t col) const override { return sqlite3_column_type(stmt_, Col(col)) == SQLITE_NULL; }
    std::string_view Text(std::size_t col) const override { return SQLiteText(stmt_, Col(col), fields_[col]); }
    std::optional<std::string_view> TextOrNull(std::size_t col) const override {
        const auto text = SQLiteCellText(stmt_, Col(col), fields_[col]);
        if (!text) return std::nullopt;
        return TrimRight(*text);
    }
    rtl::TDateTime DateTime(std::size_t col) const override {
        if (IsNull(col)) return rtl::TDateTime();
        return SQLiteDateTime(stmt_, Col(col), fields_[col]);
    }
    double Float(std::size_t col) const override { return sqlite3_column_double(stmt_, Col(col)); }
    std::int64_t Integer(std::size_t col) const override { return sqlite3_column_int64(stmt_, Col(col)); }
    bool Boolean(std::size_t col) const override { return Integer(col) != 0; }

private:
    // SQLite's result for a column index out of range is undefined, so such an index is refused
    // here.
    int Col(std::size_t col) const {
        if (col >= fields_.size()) throw rtl::EDatabaseError("Coluna " + std::to_string(col) + " fora do resultado.");
        return static_cast<int>(col);
    }
    sqlite3_stmt* stmt_;
    const std::vector<db::FieldDef>& fields_;
};

// A row of a table already read.
class TableRow final : public ResultRow {
public:
    explicit TableRow(const db::RowTable& table) : table_(table) {}
    std::size_t row = 0;
    const std::vector<db::FieldDef>& Fields() const override { return table_.Fields(); }
    bool IsNull(std::size_t col) const override { return table_.IsNull(row, col); }
    std::string_view Text(std::size_t col) const override { return table_.Text(row, col); }
    std::optional<std::string_view> TextOrNull(std::size_t col) const override {
        if (table_.IsNull(row, col)) return std::nullopt;
        return table_.Text(row, col);
    }
    rtl::TDateTime DateTime(std::size_t col) const override { return table_.DateTime(row, col); }
    double Float(std::size_t col) const override { return table_.Float(row, col); }
    std::int64_t Integer(std::size_t col) const override { return table_.Integer(row, col); }
    bool Boolean(std::size_t col) const override { return table_.Boolean(row, col); }

private:
    const db::RowTable& table_;
};

// Leaves a statement ready for its next use, whatever happened in this one.
struct ResetOnExit {
    // SQLite refuses to bind to a statement that has been stepped and not reset, and a reset alone
    // keeps the old parameter values, so both calls are needed. Being a destructor, this also runs
    // when a step or a callback throws.
    sqlite3_stmt* stmt;
    ~ResetOnExit() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

db::FieldDef DefFromQtField(const QSqlField& field, const EngineDialect& dialect) {
    db::FieldDef def;
    def.name = field.name().toStdString();
    switch (field.metaType().id()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: def.type = db::FieldType::DateTime; break;
    case QMetaType::Double:
    case QMetaType::Float: def.type = db::FieldType::Float; break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: def.type = db::FieldType::Integer; break;
    case QMetaType::Bool: def.type = db::FieldType::Boolean; break;
    default:
        def.type = db::FieldType::String;
        // A driver that does not know the length reports zero or less, which becomes size 0; a
        // real length is converted by the dialect.
        def.size = field.length() > 0 ? dialect.TextColumnSize(field.length()) : 0;
        break;
    }
    return def;
}

void ReadQtCell(const QVariant& value, db::RowTable& table, std::size_t row, std::size_t col) {
    if (value.isNull()) {
        table.SetNull(row, col);
        return;
    }
    switch (table.Fields()[col].type) {
    case db::FieldType::Integer: table.SetInteger(row, col, value.toLongLong()); break;
    case db::FieldType::Float: table.SetFloat(row, col, value.toDouble()); break;
    case db::FieldType::Boolean: table.SetBoolean(row, col, value.toBool()); break;
    case db::FieldType::DateTime: {
        const auto parsed = ToDateTime(value);
        if (parsed) table.SetDateTime(row, col, *parsed);
        else table.SetNull(row, col);
        break;
    }
    case db::FieldType::String: {
        const QByteArray utf8 = value.toString().toUtf8();
        table.SetText(row, col, TrimRight(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
        break;
    }
    }
}

// Statements that report changed rows: INSERT, UPDATE, DELETE, MERGE.
bool ChangesRows(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    for (const char* word : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
        const std::size_t n = std::strlen(word);
        // A string_view need not end in a zero byte, so the length is checked first: "UPD" has 3
        // bytes, fewer than any of the words, and is not compared.
        if (text.size() - i >= n && strncasecmp(text.data() + i, word, n) == 0) return true;
    }
    return false;
}

}  // namespace

// After opening, the driver's handle tells the engine by its QVariant type name. For sqlite3* the
// pointer is copied out and the other methods bypass QSqlQuery. Qt still owns the handle, so it is
// closed only through Qt.
Connection::Connection(const ConnectionSettings& settings, const QString& connectionName)
    : settings_(settings), dialect_(&DialectOf(settings)), name_(connectionName) {
    QSqlDatabase db = OpenDatabase(settings_, name_);
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && std::strcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite_ = *static_cast<sqlite3* const*>(handle.constData());
}

// Code and message belong to the connection's latest failed call, so this must run before another
// call replaces them. The callers' ResetOnExit acts only as the exception unwinds, after both have
// been read.
void Connection::FailSQLite(const char* what) const {
    NativeError native;
    native.code = sqlite3_extended_errcode(sqlite_);
    dialect_->Fail(std::string(what) + ": " + sqlite3_errmsg(sqlite_), native);
}

void Connection::FailQt(const char* what, const QSqlError& error) const {
    // What the user can act on (a missing permission, a lost server) is said
    // in Portuguese; anything else keeps the engine's text.
    dialect_->Fail(EngineFailureMessage(QString::fromUtf8(what), error.text(), &settings_),
                   dialect_->FromDriverError(error));
}

QSqlQuery Connection::RunQt(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    QSqlQuery query(Database());
    // These settings must be in place before the query runs. Forward-only spares the driver from
    // caching rows already passed; the precision policy asks for numerics as doubles.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!query.prepare(QString::fromUtf8(sqlText.data(), static_cast<qsizetype>(sqlText.size()))))
        FailQt("Falha ao preparar a consulta", query.lastError());
    for (const auto& p : params) query.addBindValue(dialect_->BindValue(p));
    if (!query.exec()) FailQt("Falha ao executar a consulta", query.lastError());
    return query;
}

// Statement pointers handed out by Prepare are dead after this, which is why Prepare calls it only
// while reading_ is empty.
void Connection::FinalizeAll() {
    for (auto& [text, prepared] : statements_) sqlite3_finalize(prepared.stmt);
    statements_.clear();
}

// Statements go first, because sqlite3_close refuses a connection that still has some. The
// QSqlDatabase copy lives in its own block so that it is gone before removeDatabase, which expects
// no copy in use.
Connection::~Connection() {
    FinalizeAll();
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::Database() const { return QSqlDatabase::database(name_, false); }

void Connection::Notify(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    if (OnStatement) OnStatement(std::string(sqlText), params);
}

// Compiles a text on first use and returns the cached entry afterwards. Texts are compared byte
// for byte, so one extra space makes a second entry. The statement is shared by later callers, who
// rely on it having been reset.
Connection::Prepared& Connection::Prepare(std::string_view sqlText) {
    std::string key(sqlText);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    // Statements being read stay prepared: the cache starts afresh later.
    if (statements_.size() >= kMaxPreparedStatements && reading_.empty()) FinalizeAll();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(sqlite_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
        FailSQLite("Falha ao preparar a consulta");
    // SQLite reports success but gives no statement for a text that is blank or holds only
    // comments.
    if (!stmt) throw rtl::EDatabaseError("Consulta vazia.");
    Prepared prepared;
    prepared.stmt = stmt;
    const int columns = sqlite3_column_count(stmt);
    prepared.fieldsFixed = true;
    for (int c = 0; c < columns; ++c) {
        const char* declared = sqlite3_column_decltype(stmt, c);
        // One column without a declared type leaves the whole field list to each run: for SELECT
        // NOME, COUNT(*) StartSQLite decides it from the first row. A statement without columns
        // stays fixed, with an empty list.
        if (!declared || !*declared) prepared.fieldsFixed = false;
    }
    if (prepared.fieldsFixed)
        for (int c = 0; c < columns; ++c)
            prepared.fields.push_back(DefFromDeclared(sqlite3_column_name(stmt, c), sqlite3_column_decltype(stmt, c), SQLITE_TEXT));
    return statements_.emplace(std::move(key), std::move(prepared)).first->second;
}

// SQLite treats an unbound parameter as NULL without an error, so the counts must match exactly.
// Its parameters are numbered from 1: params[0] goes to index 1.
void Connection::Bind(sqlite3_stmt* stmt, const std::vector<rtl::Variant>& params) {
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt))
        throw rtl::EDatabaseError("Número de parâmetros não confere com a consulta.");
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int rc = BindSQLiteValue(stmt, static_cast<int>(i) + 1, params[i]);
        if (rc != SQLITE_OK) FailSQLite("Falha ao associar parâmetro");
    }
}

// Takes the first step itself, because the types of computed columns are known only once a row is
// there. On SQLITE_ROW that row is already current, and the caller must read it before stepping
// again.
int Connection::StartSQLite(Prepared& prepared, const std::vector<rtl::Variant>& params,
                            std::vector<db::FieldDef>& fields) {
    sqlite3_stmt* stmt = prepared.stmt;
    Bind(stmt, params);
    const int columns = sqlite3_column_count(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailSQLite("Falha ao executar a consulta");
    if (prepared.fieldsFixed) {
        fields = prepared.fields;
    } else {
        // Computed columns have no declared type: the first row tells.
        fields.clear();
        fields.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            fields.push_back(DefFromDeclared(sqlite3_column_name(stmt, c), sqlite3_column_decltype(stmt, c),
                                             rc == SQLITE_ROW ? sqlite3_column_type(stmt, c) : SQLITE_TEXT));
    }
    return rc;
}

// StartSQLite has already stepped to the first row, so the loop reads before it steps: two rows
// take three steps, the last giving SQLITE_DONE.
db::RowTable Connection::SelectSQLite(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    Prepared& prepared = Prepare(sqlText);
    sqlite3_stmt* stmt = prepared.stmt;
    ResetOnExit reset{stmt};
    std::vector<db::FieldDef> defs;
    int rc = StartSQLite(prepared, params, defs);
    const int columns = sqlite3_column_count(stmt);
    db::RowTable table(std::move(defs));
    while (rc == SQLITE_ROW) {
        const std::size_t row = table.AppendRow();
        for (int c = 0; c < columns; ++c) ReadSQLiteCell(stmt, c, table, row);
        rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) FailSQLite("Falha ao ler o resultado da consulta");
    return table;
}

db::RowTable Connection::SelectQt(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    QSqlQuery query = RunQt(sqlText, params);
    const QSqlRecord record = query.record();
    std::vector<db::FieldDef> defs;
    for (int c = 0; c < record.count(); ++c) defs.push_back(DefFromQtField(record.field(c), *dialect_));
    db::RowTable table(std::move(defs));
    while (query.next()) {
        const std::size_t row = table.AppendRow();
        for (int c = 0; c < record.count(); ++c) ReadQtCell(query.value(c), table, row, static_cast<std::size_t>(c));
    }
    // next returns false both at the end and on a failed fetch; the error tells a complete table
    // from a cut one.
    if (query.lastError().isValid()) FailQt("Falha ao ler o resultado da consulta", query.lastError());
    return table;
}

// A text has one cached statement, so running it again from its own ForEachRow callback would
// rebind and reset the statement the outer loop is stepping. Another text has its own statement
// and may run.
void Connection::RefuseIfReading(std::string_view sqlText) const {
    for (const std::string& text : reading_)
        if (text == sqlText)
            throw rtl::EDatabaseError("A consulta já está sendo lida nesta conexão; ela não pode rodar de novo "
                                      "antes de terminar.");
}

db::RowTable Connection::Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    return sqlite_ ? SelectSQLite(sqlText, params) : SelectQt(sqlText, params);
}

// The callback may run other texts on this connection. On the SQLite route rows are read in place,
// so text kept beyond the callback must be copied; on the Qt route the whole result is read before
// the first callback.
void Connection::ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                            const std::function<void(const ResultRow&)>& onRow) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    reading_.emplace_back(sqlText);
    // Nested readings end in reverse order, so the last text is the one to drop. Being declared
    // before reset, this is destroyed after it, and the text stays listed until its statement has
    // been reset.
    struct EndReading {
        std::vector<std::string>& texts;
        ~EndReading() { texts.pop_back(); }
    } end{reading_};
    if (!sqlite_) {
        const db::RowTable table = SelectQt(sqlText, params);
        TableRow row(table);
        for (row.row = 0; row.row < table.RowCount(); ++row.row) onRow(row);
        return;
    }
    Prepared& prepared = Prepare(sqlText);
    ResetOnExit reset{prepared.stmt};
    std::vector<db::FieldDef> fields;
    int rc = StartSQLite(prepared, params, fields);
    const SQLiteRow row(prepared.stmt, fields);
    while (rc == SQLITE_ROW) {
        onRow(row);
        rc = sqlite3_step(prepared.stmt);
    }
    if (rc != SQLITE_DONE) FailSQLite("Falha ao ler o resultado da consulta");
}

long long Connection::Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    RefuseIfReading(sqlText);
    Notify(sqlText, params);
    if (!sqlite_) {
        QSqlQuery query = RunQt(sqlText, params);
        // The Firebird driver warns when asked for the row count of DDL.
        return ChangesRows(sqlText) ? query.numRowsAffected() : 0;
    }
    sqlite3_stmt* stmt = Prepare(sqlText).stmt;
    ResetOnExit reset{stmt};
    Bind(stmt, params);
    int rc;
    // Rows a command yields, such as those of a RETURNING clause, are stepped over; it is complete
    // only at SQLITE_DONE.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) FailSQLite("Falha ao executar o comando");
    return sqlite3_changes64(sqlite_);
}

}  // namespace sql
