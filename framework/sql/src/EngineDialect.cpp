/*
 * Holds what the database engines have in common: binding values, raising classified errors,
 * running transactions and writing schema SQL. SchemaStatements turns a schema::Definition into
 * the ordered statements for a new database, and UpgradeStatements writes those that bring
 * existing rows, indexes and triggers up to date. Both only build text; RunSchemaChange runs such
 * a list in one transaction through Connection. Where engines differ, the code calls hooks such as
 * CreateTableSql, TriggerSql and Classify.
 */
#include "sql/EngineDialect.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>

#include "QtStatements.h"
#include "sql/Connection.h"

#include "dialect/SqlLists.h"

namespace sql {

using sqllists::Joined;

namespace schema {

// The lookups compare names exactly, case included, and return null when nothing matches. The
// pointers lead into the definition's own lists, so they last only while those are unchanged.
const Table* Definition::FindTable(const std::string& name) const {
    for (const Table& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

const Index* Definition::FindIndex(const std::string& name) const {
    for (const Index& i : indexes)
        if (i.name == name) return &i;
    return nullptr;
}

// Null covers both cases, an unknown table and an unknown column in a known table.
const Column* Definition::FindColumn(const std::string& table, const std::string& column) const {
    if (const Table* t = FindTable(table))
        for (const Column& c : t->columns)
            if (c.name == column) return &c;
    return nullptr;
}

}  // namespace schema

const char* FailureKindName(FailureKind kind) {
    // There is no default case, so a compiler can warn about a kind added without a name; the "?"
    // below is for values outside the enum.
    switch (kind) {
    case FailureKind::Other: return "other";
    case FailureKind::Busy: return "busy";
    case FailureKind::LockConflict: return "lock-conflict";
    case FailureKind::Deadlock: return "deadlock";
    case FailureKind::UpdateConflict: return "update-conflict";
    case FailureKind::ReadOnly: return "read-only";
    case FailureKind::DiskFull: return "disk-full";
    case FailureKind::Permission: return "permission";
    case FailureKind::ConnectionLost: return "connection-lost";
    case FailureKind::NotFound: return "not-found";
    }
    return "?";
}

QVariant EngineDialect::BindValue(const rtl::Variant& value) const {
    using K = rtl::Variant::Kind;
    switch (value.GetKind()) {
    // A null still carries a type: this is a QVariant of type QString that holds no value.
    case K::Null: return QVariant(QMetaType::fromType<QString>());
    case K::Boolean: return QVariant(value.AsBoolean());
    case K::Integer: return QVariant(static_cast<qlonglong>(value.AsInteger()));
    case K::Float: return QVariant(value.AsFloat());
    case K::DateTime: return DateTimeParam(value.AsDateTime());
    case K::Text: return QVariant(QString::fromStdString(value.AsText()));
    case K::Binary: {
        const auto view = value.AsBinary().View();
        // QByteArray copies the bytes, so the bound value does not depend on the buffer behind the
        // view.
        return QVariant(QByteArray(view.data(), static_cast<qsizetype>(view.size())));
    }
    case K::Array: break;
    }
    throw rtl::EDatabaseError("Um vetor não pode ser passado como parâmetro de consulta.");
}

// Classify's answer decides more than the wording: Connection::Watched reopens and repeats work
// only for errors of kind ConnectionLost.
void EngineDialect::Fail(const std::string& message, const NativeError& error, bool forTheUser) const {
    throw EEngineError(message, Classify(error), error.code, forTheUser);
}

NativeError EngineDialect::FromDriverError(const QSqlError& error, const QSqlDatabase&) const {
    NativeError native;
    // Qt delivers the code as text, and toLong yields 0 when that is not a number.
    native.code = error.nativeErrorCode().toLong();
    return native;
}

std::unique_ptr<StatementRunner> EngineDialect::Runner(const Connection& connection) const {
    return std::make_unique<QtStatements>(connection.Name(), connection.Settings(), *this);
}

QString EngineDialect::Describe(const ConnectionSettings& settings) const {
    return QString::fromLatin1(Name()) + QLatin1Char(':') + settings.path;
}

namespace {

// Must be given the handle whose call has just failed, since the reason is read from its
// lastError.
void FailTransaction(const EngineDialect& dialect, const char* what, const QSqlDatabase& db) {
    const QSqlError error = db.lastError();
    dialect.Fail(what + error.text().toStdString(), dialect.FromDriverError(error, db));
}

}  // namespace

// The mode is ignored here, so an engine that starts reading and writing transactions differently
// has to override this.
void EngineDialect::Begin(Connection& connection, TransactionMode) const {
    QSqlDatabase db = connection.Database();
    if (!db.transaction()) FailTransaction(*this, "Falha ao iniciar a transação: ", db);
}

void EngineDialect::Commit(Connection& connection) const {
    QSqlDatabase db = connection.Database();
    if (!db.commit()) FailTransaction(*this, "Falha ao confirmar a transação: ", db);
}

void EngineDialect::Rollback(Connection& connection) const {
    QSqlDatabase db = connection.Database();
    if (!db.rollback()) FailTransaction(*this, "Falha ao desfazer a transação: ", db);
}

QVariant EngineDialect::DateTimeParam(rtl::TDateTime value) const {
    const rtl::CalendarDate d = value.ToDate();
    const int ms = value.MillisecondsOfDay();
    // Midnight is bound as a plain date and anything else with its time: 14:30 is 52,200,000 ms
    // into the day and becomes a QDateTime.
    if (ms == 0) return QDate(d.year, d.month, d.day);
    return QDateTime(QDate(d.year, d.month, d.day), QTime::fromMSecsSinceStartOfDay(ms));
}

void EngineDialect::RunSchemaChange(Connection& connection, const std::vector<std::string>& statements) const {
    connection.Begin(TransactionMode::Write);
    try {
        // Goes through Connection, so OnStatement sees schema statements like any other and the
        // transaction state is kept there.
        for (const auto& statement : statements) connection.Execute(statement, {});
        connection.Commit();
    } catch (...) {
        try {
            connection.Rollback();
        } catch (const std::exception&) {
            // The failure being reported matters more.
        }
        // The inner handler has ended by now, so this throws the original failure again, not one
        // from the rollback.
        throw;
    }
}

std::string EngineDialect::ScriptText(const std::vector<std::string>& statements) const {
    std::string script;
    // The separator is added here: statements A and B come out as "A;" and "B;", each followed by
    // an empty line.
    for (const auto& statement : statements) script += statement + ";\n\n";
    return script;
}

// For Varchar only the size counts, so 40 gives VARCHAR(40); Numeric uses both numbers, so 15 and
// 2 give NUMERIC(15,2). Sizes are not checked. The identity type is left to the engine.
std::string EngineDialect::ColumnTypeSql(const schema::Column& c) const {
    using T = schema::ColumnType;
    switch (c.type) {
    case T::Varchar: return "VARCHAR(" + std::to_string(c.size) + ")";
    case T::Numeric: return "NUMERIC(" + std::to_string(c.size) + "," + std::to_string(c.scale) + ")";
    case T::Integer: return "INTEGER";
    case T::BigInt: return "BIGINT";
    case T::Date: return "DATE";
    case T::Timestamp: return "TIMESTAMP";
    case T::Identity: return IdentityTypeSql();
    }
    return {};
}

std::string EngineDialect::TableSql(const schema::Table& table) const {
    std::string sql = "CREATE TABLE " + table.name + " (";
    bool first = true;
    // Puts the comma before each item except the first, so columns and constraints can follow one
    // another without knowing which is last.
    auto item = [&](const std::string& text) {
        sql += (first ? "\n  " : ",\n  ") + text;
        first = false;
    };
    for (const schema::Column& c : table.columns) {
        std::string text = c.name + " " + ColumnTypeSql(c);
        // DEFAULT goes before NOT NULL because Firebird's grammar requires that order.
        if (!c.defaultValue.empty()) text += " DEFAULT " + c.defaultValue;
        // An identity column gets no NOT NULL from here, as its type text from IdentityTypeSql has
        // to say all that is needed.
        if (c.notNull && c.type != schema::ColumnType::Identity) text += " NOT NULL";
        item(text);
    }
    if (!table.primaryKey.empty())
        item("CONSTRAINT " + table.primaryKeyName + " PRIMARY KEY (" + Joined(table.primaryKey) + ")");
    for (const auto& u : table.uniques) item("CONSTRAINT " + u.name + " UNIQUE (" + Joined(u.columns) + ")");
    for (const auto& fk : table.foreignKeys)
        item("CONSTRAINT " + fk.name + " FOREIGN KEY (" + Joined(fk.columns) + ") REFERENCES " + fk.table + " (" +
             Joined(fk.referenced) + ")" + (fk.cascadeDelete ? " ON DELETE CASCADE" : ""));
    for (const auto& ck : table.checks) item("CONSTRAINT " + ck.name + " CHECK (" + ck.condition + ")");
    return sql + "\n)";
}

// The covering columns go after the key columns, so searches by the key still work. They become
// part of the key, though: in a unique index on A, a covering B would let the same A repeat with
// another B.
std::string EngineDialect::IndexSql(const schema::Index& index, bool withCovering) {
    std::vector<std::string> columns = index.columns;
    if (withCovering) columns.insert(columns.end(), index.covering.begin(), index.covering.end());
    return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + index.name + " ON " + index.table +
           " (" + Joined(columns) + ")";
}

// The values are pasted in as SQL, so texts in the definition must already be quoted, and they
// pair with the columns by position.
std::string EngineDialect::RowSql(const schema::Row& row) {
    return "INSERT INTO " + row.table + " (" + Joined(row.columns) + ") VALUES (" + Joined(row.values) + ")";
}

// The order matters: tables come before the rows and views that need them, and the starting rows
// go in before the triggers exist, so they do not fire them. Tables keep the definition's order,
// so a referenced table should be listed before those that point to it.
std::vector<std::string> EngineDialect::SchemaStatements(const schema::Definition& definition) const {
    std::vector<std::string> statements = LeadingStatements(definition);
    for (const auto& table : definition.tables) {
        statements.push_back(CreateTableSql(table));
        // Each index follows its own table directly. One that names a table absent from the
        // definition yields no statement.
        for (const auto& index : definition.indexes)
            if (index.table == table.name && CreatesIndex(index)) statements.push_back(CreateIndexSql(index));
    }
    for (const auto& row : definition.rows) statements.push_back(RowSql(row));
    for (const auto& view : definition.views)
        statements.push_back("CREATE VIEW " + view.name + " (" + Joined(view.columns) + ") AS " + view.select);
    for (const auto& trigger : definition.triggers) statements.push_back(TriggerSql(trigger));
    for (const auto& copy : definition.copies)
        for (auto& s : CopiedColumnsSql(copy)) statements.push_back(std::move(s));
    for (const auto& total : definition.totals)
        for (auto& s : KeptTotalSql(total)) statements.push_back(std::move(s));
    for (const auto& counter : definition.counters)
        for (auto& s : ChangeCounterSql(counter)) statements.push_back(std::move(s));
    for (auto& s : TrailingStatements(definition)) statements.push_back(std::move(s));
    return statements;
}

std::string EngineDialect::AddColumnSql(const std::string& table, const schema::Column& c) const {
    std::string text = "ALTER TABLE " + table + " ADD " + c.name + " " + ColumnTypeSql(c);
    if (!c.defaultValue.empty()) text += " DEFAULT " + c.defaultValue;
    // Rows already in the table need a value for the new column: SQLite refuses to add a NOT NULL
    // column that has no default, so give one in the definition.
    if (c.notNull) text += " NOT NULL";
    return text;
}

// Writes what follows once the new tables and columns exist; it does not add them, so the
// statements from AddColumnSql must run earlier. The definition describes the schema after the
// upgrade. The sequence is: new indexes, drop the changed ones, fill copies, fill totals, build
// the dropped indexes again, then the statements that maintain copies, totals and counters.
std::vector<std::string> EngineDialect::UpgradeStatements(const schema::Definition& definition,
                                                          const schema::Upgrade& upgrade) const {
    std::vector<const schema::Index*> rebuilt;
    for (const auto& name : upgrade.coveringChanged) {
        const schema::Index* index = definition.FindIndex(name);
        if (!index) throw rtl::EDatabaseError("Índice desconhecido na atualização do esquema: " + name);
        // Where the engine does not answer from indexes, covering columns are left out of the
        // index, so a change in them needs no rebuild.
        if (AnswersFromIndexes() && CreatesIndex(*index)) rebuilt.push_back(index);
    }
    auto added = [&](const std::string& column) {
        return std::find(upgrade.addedColumns.begin(), upgrade.addedColumns.end(), column) !=
               upgrade.addedColumns.end();
    };
    std::vector<const schema::CopiedColumns*> copies;
    // A copy is filled only when every one of its columns is new: if it has A and B and just B was
    // added, the whole copy is passed over.
    for (const auto& copy : definition.copies)
        if (copy.table == upgrade.table && std::all_of(copy.columns.begin(), copy.columns.end(), added))
            copies.push_back(&copy);
    std::vector<const schema::KeptTotal*> totals;
    for (const auto& total : definition.totals)
        if (total.table == upgrade.table && added(total.column)) totals.push_back(&total);

    // The indexes go while the rows are filled and come back once, built
    // from the filled rows.
    std::vector<std::string> out;
    // Created before the updates, so the new indexes already exist when the subqueries below
    // search the tables.
    for (const auto& name : upgrade.addedIndexes) {
        const schema::Index* index = definition.FindIndex(name);
        if (!index) throw rtl::EDatabaseError("Índice desconhecido na atualização do esquema: " + name);
        if (!CreatesIndex(*index)) continue;
        out.push_back(IndexSql(*index, AnswersFromIndexes()));
        if (std::string statistics = IndexStatisticsSql(*index); !statistics.empty()) out.push_back(std::move(statistics));
    }
    for (const auto* index : rebuilt) out.push_back("DROP INDEX " + index->name);
    for (const auto* copy : copies) {
        std::string set;
        const std::string where = " FROM " + copy->source + " S WHERE " +
                                  sqllists::Paired("S.", copy->sourceKey, " = ", copy->table + ".", copy->key, " AND ");
        // Each column gets its own subquery. Copying X from P into T, with key ID matched to P_ID,
        // gives X = (SELECT S.X FROM P S WHERE S.ID = T.P_ID). A row without a match in the source
        // receives null.
        for (const auto& c : copy->columns) set += (set.empty() ? "" : ", ") + c + " = (SELECT S." + c + where + ")";
        out.push_back("UPDATE " + copy->table + " SET " + set);
    }
    // Totals come after the copies, so a total that reads a copied column finds it filled.
    for (const auto* total : totals)
        out.push_back("UPDATE " + total->table + " SET " + total->column + " = (" +
                      sqllists::RowAs(total->total, total->table + ".") + ")");
    for (const auto* index : rebuilt) {
        // The covering columns can be asked for outright, since an index enters this list only
        // when AnswersFromIndexes holds.
        out.push_back(IndexSql(*index, true));
        if (std::string statistics = IndexStatisticsSql(*index); !statistics.empty()) out.push_back(std::move(statistics));
    }
    // What CopiedColumnsSql and KeptTotalSql add takes hold only after the existing rows are
    // filled, so the updates above run without it.
    for (const auto* copy : copies)
        for (auto& s : CopiedColumnsSql(*copy)) out.push_back(std::move(s));
    for (const auto* total : totals)
        for (auto& s : KeptTotalSql(*total)) out.push_back(std::move(s));
    // The counters an added table holds start moving with it.
    for (const auto& counter : definition.counters)
        if (std::find(upgrade.addedTables.begin(), upgrade.addedTables.end(), counter.counter) != upgrade.addedTables.end())
            for (auto& s : ChangeCounterSql(counter)) out.push_back(std::move(s));
    return out;
}

}  // namespace sql
