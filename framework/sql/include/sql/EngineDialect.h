#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Variant.h"
#include "sql/ConnectionSettings.h"
#include "sql/SchemaModel.h"

namespace sql {

class Connection;
class StatementRunner;

// What a database failure means to the caller, read from the engine's own
// error codes, never from its message text.
enum class FailureKind {
    Other,
    Busy,            // the database is held by another writer; retrying may work
    LockConflict,    // a row is locked by another transaction
    Deadlock,        // transactions waited on each other; this one was chosen to fail
    UpdateConflict,  // the row changed or went away under this transaction
    ReadOnly,        // the database or this connection cannot write
    DiskFull,        // the disk is full, or the file may not grow
    Permission,      // the database user, or this program's, may not do this
    ConnectionLost,  // the database server went away or cannot be reached: opening again may work
    NotFound,        // the database is not there
};
const char* FailureKindName(FailureKind kind);

// The engine's own number for a failure, as its QtSql driver or its native
// API gave it. What else an engine reports (Firebird's status vector) stays
// with that engine's dialect.
struct NativeError {
    long code = 0;
    long systemError = 0;  // the errno behind it, where the engine tells one
};

// A database failure with its classification. The message is the engine's
// text, for the log: callers answer users with their own words; unless it is
// already a Portuguese sentence naming what failed (ForTheUser).
class EEngineError : public rtl::EDatabaseError {
public:
    EEngineError(const std::string& message, FailureKind kind, long nativeCode, bool forTheUser = false)
        : rtl::EDatabaseError(message), kind_(kind), nativeCode_(nativeCode), forTheUser_(forTheUser) {}
    FailureKind Kind() const { return kind_; }
    long NativeCode() const { return nativeCode_; }
    bool ForTheUser() const { return forTheUser_; }

private:
    FailureKind kind_;
    long nativeCode_;
    bool forTheUser_;
};

// Everything that differs between database engines, one class per engine.
// Code outside the dialect classes never asks which engine it runs on. The
// base holds what engines share (QtSql transactions and statements, SQL
// standard spellings); an engine overrides only what it does otherwise.
class EngineDialect {
public:
    virtual ~EngineDialect() = default;

    virtual Engine GetEngine() const = 0;
    virtual const char* Name() const = 0;  // as in REC_DB_ENGINE
    // What the login window offers, in Portuguese.
    virtual QString Title() const { return QString::fromLatin1(Name()); }
    // A file on this machine rather than a database server to log in to.
    virtual bool IsFileDatabase() const { return false; }

    // Opens a connection under `connectionName` (one per thread), with the
    // engine's own objects in place. Throws rtl::EDatabaseError.
    virtual QSqlDatabase Open(const ConnectionSettings& settings, const QString& connectionName) const = 0;
    // What runs the statements of `connection`, just opened: QtSql's
    // prepared queries unless the engine has a faster way.
    virtual std::unique_ptr<StatementRunner> Runner(const Connection& connection) const;
    // For logs: everything but the password.
    virtual QString Describe(const ConnectionSettings& settings) const;
    // Why nothing could be written to the database (in Portuguese, for the
    // log), or nullopt when writing looks possible or cannot be told.
    virtual std::optional<std::string> ReadOnlyReason(const ConnectionSettings&) const { return std::nullopt; }

    // Transactions on `connection`. A write transaction claims what it
    // needs to see one state for checks and changes.
    enum class TransactionMode { Read, Write };
    virtual void Begin(Connection& connection, TransactionMode mode) const;
    virtual void Commit(Connection& connection) const;
    // Does nothing when the engine has already ended the transaction (a
    // failed statement may do that).
    virtual void Rollback(Connection& connection) const;
    // Appended to a SELECT that claims its rows for the rest of a write
    // transaction; empty where the write transaction already holds them.
    virtual std::string_view LockClause() const { return " FOR UPDATE"; }
    // Appended to a SELECT to read at most its first `rows` rows.
    virtual std::string FirstRowsClause(int rows) const { return " FETCH FIRST " + std::to_string(rows) + " ROWS ONLY"; }

    // A date-time as a QtSql bind value; a whole day is a QDate everywhere.
    virtual QVariant DateTimeParam(rtl::TDateTime value) const;
    // The size in characters of a text column the QtSql driver describes
    // with `driverLength`.
    virtual int TextColumnSize(int driverLength) const { return driverLength; }
    // Any value of the query layer as a QtSql bind value (null stays null).
    QVariant BindValue(const rtl::Variant& value) const;

    // What a failure means, from its native code. Unknown codes are Other.
    virtual FailureKind Classify(const NativeError&) const { return FailureKind::Other; }
    // The native code a QtSql driver error on `db` carries; an engine may
    // ask its connection for what the driver's code leaves open.
    virtual NativeError FromDriverError(const QSqlError& error, const QSqlDatabase& db) const;
    // Throws EEngineError of the kind `error` is; `forTheUser`: the message
    // is already the sentence to show.
    [[noreturn]] void Fail(const std::string& message, const NativeError& error, bool forTheUser = false) const;

    // The statements that create `definition` on an empty database, the
    // engine's own objects (PARAM, NVLSTR) and grants included.
    std::vector<std::string> SchemaStatements(const schema::Definition& definition) const;
    // The statements that turn a database of `upgrade.fromVersion` into the
    // next version of `definition`, after the added columns exist
    // (AddColumnSql) and the added tables (CreateTableSql): added and
    // rebuilt indexes, the copies and totals filled and kept, the counters
    // an added table holds moving; the rights come apart (GrantStatements).
    std::vector<std::string> UpgradeStatements(const schema::Definition& definition,
                                               const schema::Upgrade& upgrade) const;
    std::string AddColumnSql(const std::string& table, const schema::Column& column) const;
    // A table, one of its indexes and one of its first rows, as
    // SchemaStatements creates them.
    std::string CreateTableSql(const schema::Table& table) const { return TableSql(table); }
    std::string CreateIndexSql(const schema::Index& index) const { return IndexSql(index, AnswersFromIndexes()); }
    static std::string CreateRowSql(const schema::Row& row) { return RowSql(row); }
    // The rights `definition` grants; an upgrade gives them again once its
    // step has made every table they name.
    std::vector<std::string> GrantStatements(const schema::Definition& definition) const {
        return RightsSql(definition);
    }
    // Runs schema-changing `statements` on `connection` as one write
    // transaction, whole or not at all; each statement may use what the
    // ones before it made.
    virtual void RunSchemaChange(Connection& connection, const std::vector<std::string>& statements) const;
    // Whether the generated DDL creates `index` (some engines index foreign keys themselves).
    virtual bool CreatesIndex(const schema::Index&) const { return true; }
    // Whether queries are answered from an index alone when it holds every
    // column they read (then indexes carry their `covering` columns).
    virtual bool AnswersFromIndexes() const { return false; }
    // Once this program has closed its connections to the database of
    // `settings`: whatever the engine keeps beside the database goes into it
    // (SQLite's WAL), so the database is whole on its own. Throws
    // rtl::EDatabaseError.
    virtual void FoldIntoDatabase(const ConnectionSettings&) const {}
    // A query listing the names of the indexes the schema created, one per row.
    virtual std::string IndexNamesSql() const = 0;
    // `statements` as a script for the engine's own command-line tool.
    virtual std::string ScriptText(const std::vector<std::string>& statements) const;

protected:
    // The type of a self-numbered key column; every other type is spelled alike.
    virtual std::string IdentityTypeSql() const { return "BIGINT GENERATED BY DEFAULT AS IDENTITY"; }
    // Statements before the tables and after everything else.
    virtual std::vector<std::string> LeadingStatements(const schema::Definition&) const { return {}; }
    virtual std::vector<std::string> TrailingStatements(const schema::Definition&) const { return {}; }
    virtual std::string TriggerSql(const schema::Trigger& trigger) const = 0;
    // What the roles may do and what the triggers need to run, whoever
    // fires them; given again by every upgrade, so a database keeps what
    // its version lacked.
    virtual std::vector<std::string> RightsSql(const schema::Definition&) const { return {}; }
    // The triggers that keep `copy`, with what they need to run.
    virtual std::vector<std::string> CopiedColumnsSql(const schema::CopiedColumns& copy) const = 0;
    // The triggers that keep `total`, with what they need to run.
    virtual std::vector<std::string> KeptTotalSql(const schema::KeptTotal& total) const = 0;
    // The triggers that move `counter` on.
    virtual std::vector<std::string> ChangeCounterSql(const schema::ChangeCounter& counter) const = 0;
    // What makes the engine plan with an index built on a database in use;
    // empty for nothing.
    virtual std::string IndexStatisticsSql(const schema::Index&) const { return {}; }

    std::string TableSql(const schema::Table& table) const;
    std::string ColumnTypeSql(const schema::Column& column) const;
    static std::string IndexSql(const schema::Index& index, bool withCovering);
    static std::string RowSql(const schema::Row& row);
};

// Every engine of this build, in the order the login window offers them.
const std::vector<const EngineDialect*>& AllDialects();
// The dialect of the engine the settings name. Lives for the whole program.
const EngineDialect& DialectOf(Engine engine);
inline const EngineDialect& DialectOf(const ConnectionSettings& settings) { return DialectOf(settings.engine); }

}  // namespace sql
