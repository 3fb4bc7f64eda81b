/*
 * Declares how SQLite answers the questions that EngineDialect asks of every engine, with the
 * fixed answers given inline and the rest left to definitions elsewhere. Opening a connection,
 * getting its statement runner and handling transactions go through the public part. The protected
 * part returns SQL text for schema objects, either as one statement or as a list of them.
 */
#pragma once
#include "sql/EngineDialect.h"

namespace sql {

// SQLite: one file, writers serialised by the database lock, dates as ISO
// text, PARAM and NVLSTR registered on each connection.
class SQLiteEngineDialect final : public EngineDialect {
public:
    Engine GetEngine() const override { return Engine::SQLite; }
    const char* Name() const override { return "sqlite"; }
    QString Title() const override { return QStringLiteral("SQLite (arquivo local)"); }
    bool IsFileDatabase() const override { return true; }
    QSqlDatabase Open(const ConnectionSettings& settings, const QString& connectionName) const override;
    std::unique_ptr<StatementRunner> Runner(const Connection& connection) const override;
    std::optional<std::string> ReadOnlyReason(const ConnectionSettings& settings) const override;
    void Begin(Connection& connection, TransactionMode mode) const override;
    void Commit(Connection& connection) const override;
    void Rollback(Connection& connection) const override;
    // Empty, so SQL built with this clause carries no row-lock text; writers already wait on the
    // database lock.
    std::string_view LockClause() const override { return {}; }
    // The leading space lets the clause follow a query directly: 10 rows give " LIMIT 10".
    std::string FirstRowsClause(int rows) const override { return " LIMIT " + std::to_string(rows); }
    bool AnswersFromIndexes() const override { return true; }
    QVariant DateTimeParam(rtl::TDateTime value) const override;
    FailureKind Classify(const NativeError& error) const override;
    void FoldIntoDatabase(const ConnectionSettings& settings) const override;
    std::string IndexNamesSql() const override;

protected:
    std::string IdentityTypeSql() const override;
    std::string TriggerSql(const schema::Trigger& trigger) const override;
    std::vector<std::string> CopiedColumnsSql(const schema::CopiedColumns& copy) const override;
    std::vector<std::string> ChangeCounterSql(const schema::ChangeCounter& counter) const override;
    std::vector<std::string> KeptTotalSql(const schema::KeptTotal& total) const override;
    // The seeder analyses the whole file; an index rebuilt later has no statistics until this.
    std::string IndexStatisticsSql(const schema::Index& index) const override { return "ANALYZE " + index.name; }
};

}  // namespace sql
