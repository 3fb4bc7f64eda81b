#pragma once
#include <memory>
#include <string>

#include "sql/ConnectionSettings.h"

namespace admin {

// Backup, restore and check of one database, done the way its engine does
// them. Failures are rtl::Exception with one Portuguese sentence.
class DatabaseAdministration {
public:
    virtual ~DatabaseAdministration() = default;

    // A consistent copy of the database, taken while servers use it, written
    // to `file` (created 0600; an existing file is an error).
    virtual void Backup(const std::string& file) = 0;
    // Replaces the database by the copy in `file`. Refused while a program
    // uses the database; done only when the result passes Check. Returns
    // its schema version.
    virtual int Restore(const std::string& file) = 0;
    // The engine's integrity check and the schema version, which must be at
    // least this program's. Returns the version.
    virtual int Check() = 0;
    // The name ending of this engine's backup files (".db", ".fbk").
    virtual std::string BackupSuffix() const = 0;
};

// The administration of the engine `settings` name.
std::unique_ptr<DatabaseAdministration> AdministrationOf(const sql::ConnectionSettings& settings);

}  // namespace admin
