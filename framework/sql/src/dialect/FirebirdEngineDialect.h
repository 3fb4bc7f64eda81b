#pragma once
#include <QSqlError>

#include "sql/EngineDialect.h"

namespace sql {

// Firebird 3 through QtSql: a server with users and roles, rows claimed
// with WITH LOCK, PARAM and NVLSTR stored in the database.
class FirebirdEngineDialect final : public EngineDialect {
public:
    Engine GetEngine() const override { return Engine::Firebird; }
    const char* Name() const override { return "firebird"; }
    QString Title() const override { return QStringLiteral("Firebird (servidor)"); }
    QSqlDatabase Open(const ConnectionSettings& settings, const QString& connectionName) const override;
    QString Describe(const ConnectionSettings& settings) const override;
    std::optional<std::string> ReadOnlyReason(const ConnectionSettings& settings) const override;
    std::string_view LockClause() const override { return " WITH LOCK"; }
    // The connection is UTF-8, and the driver gives text lengths in bytes.
    int TextColumnSize(int driverLength) const override { return driverLength / 4; }
    // Through QtSql only the SQLCODE arrives; when it leaves open whether
    // the connection is gone, the attachment is asked, and the ISC code of
    // its failure stands instead. A status vector is classified by
    // ClassifyFirebirdStatus (sql/FirebirdStatus.h).
    NativeError FromDriverError(const QSqlError& error, const QSqlDatabase& db) const override;
    FailureKind Classify(const NativeError& error) const override;
    bool CreatesIndex(const schema::Index& index) const override { return !index.forForeignKey && !index.coveringOnly; }
    std::string IndexNamesSql() const override;
    std::string ScriptText(const std::vector<std::string>& statements) const override;
    void RunSchemaChange(Connection& connection, const std::vector<std::string>& statements) const override;

protected:
    std::vector<std::string> TrailingStatements(const schema::Definition& definition) const override;
    std::string TriggerSql(const schema::Trigger& trigger) const override;
    std::vector<std::string> CopiedColumnsSql(const schema::CopiedColumns& copy) const override;
    std::vector<std::string> ChangeCounterSql(const schema::ChangeCounter& counter) const override;
    std::vector<std::string> KeptTotalSql(const schema::KeptTotal& total) const override;
    std::vector<std::string> RightsSql(const schema::Definition& definition) const override;
};

}  // namespace sql
