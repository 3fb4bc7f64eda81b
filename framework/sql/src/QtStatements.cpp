/*
 * Runs SQL through QtSql on a named connection and copies the results into row tables. Run
 * prepares, binds and executes for both Select and Execute, while ForEachRow goes through Select
 * and then walks the finished table. Column types are fixed once from the query's record, and
 * cells are converted to those types. A QtSql error at any step ends in Fail, which does not
 * return, so the code after a check can rely on success.
 */
#include "QtStatements.h"

#include <QSqlField>
#include <QSqlRecord>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "sql/EngineFailure.h"
#include "sql/Values.h"

namespace sql {
namespace {

// A row of a table already read.
class TableRow final : public ResultRow {
public:
    explicit TableRow(const db::RowTable& table) : table_(table) {}
    // ForEachRow moves this index, so one object serves the whole table. A callback must not keep
    // the reference: it would show later rows, and then a destroyed object.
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
    // Borrowed, not owned: the table must outlive this view.
    const db::RowTable& table_;
};

db::FieldDef DefFromQtField(const QSqlField& field, const EngineDialect& dialect) {
    db::FieldDef def;
    def.name = field.name().toStdString();
    // The type chosen here also steers ReadQtCell, which switches on the column's type and not on
    // the value's. A new type here needs a matching conversion there.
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
        // Qt reports a length of zero or less when it has none to give; size 0 then stands for
        // unknown and the dialect is not asked.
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
        // A date that cannot be read becomes null; it does not stop the whole query.
        if (parsed) table.SetDateTime(row, col, *parsed);
        else table.SetNull(row, col);
        break;
    }
    case db::FieldType::String: {
        const QByteArray utf8 = value.toString().toUtf8();
        // Trailing spaces go, so "AB   " is stored as "AB" and a text of spaces alone as empty,
        // not null. TrimRight returns a view into utf8, which therefore has to be a named variable
        // that lives past the call.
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
        // Only the start of the text is compared, ignoring case. A statement that opens with WITH
        // or an SQL comment matches no word, and Execute then returns 0 for it.
        if (text.size() - i >= n && strncasecmp(text.data() + i, word, n) == 0) return true;
    }
    return false;
}

}  // namespace

void QtStatements::Fail(const char* what, const QSqlError& error) const {
    // What the user can act on (a missing permission, a lost server) is said
    // in Portuguese; anything else keeps the engine's text.
    // A lost connection is said alike however the driver words it (by its kind).
    const NativeError native = dialect_.FromDriverError(error, QSqlDatabase::database(name_, false));
    const QString sentence = DescribeEngineFailure(error.text(), &settings_);
    // The Portuguese sentence is used only when one was found and the failure is not a lost
    // connection; a lost one is passed on with the context and raw text, and told as false.
    const bool told = !sentence.isEmpty() && dialect_.Classify(native) != FailureKind::ConnectionLost;
    dialect_.Fail(told ? sentence.toStdString()
                       : QStringLiteral("%1: %2").arg(QString::fromUtf8(what), error.text()).toStdString(),
                  native, told);
}

QSqlQuery QtStatements::Run(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    // The false keeps QtSql from reopening a closed connection behind the caller's back.
    QSqlQuery query(QSqlDatabase::database(name_, false));
    // Rows are read once from first to last, so the driver need not keep those already passed.
    // This has to be set before the query is executed.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // The length is passed along because a string_view need not end in a zero byte.
    if (!query.prepare(QString::fromUtf8(sqlText.data(), static_cast<qsizetype>(sqlText.size()))))
        Fail("Falha ao preparar a consulta", query.lastError());
    // Values are bound by position, so params must follow the order of the placeholders in the
    // text.
    for (const auto& p : params) query.addBindValue(dialect_.BindValue(p));
    if (!query.exec()) Fail("Falha ao executar a consulta", query.lastError());
    return query;
}

db::RowTable QtStatements::Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    QSqlQuery query = Run(sqlText, params);
    const QSqlRecord record = query.record();
    std::vector<db::FieldDef> defs;
    for (int c = 0; c < record.count(); ++c) defs.push_back(DefFromQtField(record.field(c), dialect_));
    // The columns come from the record and not from the rows, so an empty result still has its
    // fields.
    db::RowTable table(std::move(defs));
    while (query.next()) {
        const std::size_t row = table.AppendRow();
        for (int c = 0; c < record.count(); ++c) ReadQtCell(query.value(c), table, row, static_cast<std::size_t>(c));
    }
    // next() returns false both at the end and on a failure. Without this check a result cut short
    // would pass for a complete one.
    if (query.lastError().isValid()) Fail("Falha ao ler o resultado da consulta", query.lastError());
    return table;
}

// The driver's rows are read whole first: a query may not stay open while
// the callback runs others on the same connection.
void QtStatements::ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                              const std::function<void(const ResultRow&)>& onRow) {
    const db::RowTable table = Select(sqlText, params);
    TableRow row(table);
    for (row.row = 0; row.row < table.RowCount(); ++row.row) onRow(row);
}

long long QtStatements::Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) {
    QSqlQuery query = Run(sqlText, params);
    // Some drivers warn when asked for the row count of DDL.
    return ChangesRows(sqlText) ? query.numRowsAffected() : 0;
}

}  // namespace sql
