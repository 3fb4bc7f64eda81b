#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <array>
#include <memory>

#include "Sink.h"
#include "sql/ConnectionSettings.h"

namespace seed {

// Creates the Firebird database when it does not exist (replacing it when
// asked), applies the schema and takes rows in transactions of a few
// thousand rows each.
class FirebirdSink : public DatabaseSink {
public:
    FirebirdSink(const sql::ConnectionSettings& settings, bool replace);
    ~FirebirdSink() override;
    void Insert(Table table, const std::vector<rtl::Variant>& values) override;
    void Commit() override;

private:
    void BeginBatch();

    sql::ConnectionSettings settings_;
    QSqlDatabase db_;
    std::array<std::unique_ptr<QSqlQuery>, kTableCount> queries_;
    std::size_t pending_ = 0;
};

// Creates an empty UTF-8 database at settings.path on settings.host; with
// `replace`, drops an existing one first. Returns false when it already
// existed and was kept. Throws sql::EEngineError, classified by the status
// codes of the failing call.
bool CreateFirebirdDatabase(const sql::ConnectionSettings& settings, bool replace);
// Drops the database at settings.path; nothing when it does not exist.
void DropFirebirdDatabase(const sql::ConnectionSettings& settings);

}  // namespace seed
