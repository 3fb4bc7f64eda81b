#pragma once
#include <string>

#include "DatabaseAdministration.h"

namespace admin {

class BackupReader;
class EServiceError;

// A database on a Firebird server, through its services manager: gbak's
// backup in one snapshot while servers write, streamed into a file here;
// restored first beside the database and checked there, so a bad copy never
// replaces a good database, then in its place.
class FirebirdAdministration : public DatabaseAdministration {
public:
    explicit FirebirdAdministration(sql::ConnectionSettings settings);

    void Backup(const std::string& file) override;
    int Restore(const std::string& file) override;
    int Check() override;
    std::string BackupSuffix() const override { return ".fbk"; }

private:
    // Restores the copy into `database` and checks it (`subject` names it
    // in what the check says); returns its version.
    int RestoreInto(const std::string& database, BackupReader& in, const std::string& subject);
    // The online validation and the schema version of `database`.
    int CheckDatabase(const std::string& database, const std::string& subject, const std::string& advice);
    void RequireNoOtherAttachment();
    // A services failure as one sentence; `file` is the copy being read or
    // written, `doing` what was being done ("copiar o banco X para Y").
    [[noreturn]] void FailOnService(const EServiceError& e, const std::string& file, const std::string& doing) const;

    sql::ConnectionSettings settings_;
    std::string path_;
};

}  // namespace admin
