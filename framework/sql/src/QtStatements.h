#pragma once
#include <QSqlError>
#include <QSqlQuery>

#include "sql/ConnectionSettings.h"
#include "sql/EngineDialect.h"
#include "sql/StatementRunner.h"

namespace sql {

// Statements through QtSql's prepared queries, values bound as the dialect
// spells them: what every engine's driver offers.
class QtStatements final : public StatementRunner {
public:
    QtStatements(QString connectionName, const ConnectionSettings& settings, const EngineDialect& dialect)
        : name_(std::move(connectionName)), settings_(settings), dialect_(dialect) {}

    db::RowTable Select(std::string_view sqlText, const std::vector<rtl::Variant>& params) override;
    void ForEachRow(std::string_view sqlText, const std::vector<rtl::Variant>& params,
                    const std::function<void(const ResultRow&)>& onRow) override;
    long long Execute(std::string_view sqlText, const std::vector<rtl::Variant>& params) override;

private:
    QSqlQuery Run(std::string_view sqlText, const std::vector<rtl::Variant>& params);
    [[noreturn]] void Fail(const char* what, const QSqlError& error) const;

    QString name_;
    const ConnectionSettings& settings_;  // the connection's, which owns this
    const EngineDialect& dialect_;
};

}  // namespace sql
