#pragma once
#include <string>

#include "DatabaseAdministration.h"

namespace admin {

// An SQLite file: copied by SQLite's online backup while servers write to it
// (one read transaction, so one state), restored in place of the file with
// its stale WAL and shared memory removed.
class SQLiteAdministration : public DatabaseAdministration {
public:
    explicit SQLiteAdministration(sql::ConnectionSettings settings);

    void Backup(const std::string& file) override;
    int Restore(const std::string& file) override;
    int Check() override;
    std::string BackupSuffix() const override { return ".db"; }

private:
    sql::ConnectionSettings settings_;
    std::string path_;
};

}  // namespace admin
