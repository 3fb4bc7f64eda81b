#pragma once
#include "sql/ConnectionSettings.h"
#include "sql/SchemaModel.h"

namespace seed {

struct UpgradeResult {
    int from = 0;  // the version the database had
    int to = 0;    // the one it has now
};

// Brings the database of `settings` to the schema's version, keeping every
// row and filling what the new version adds. On SQLite the upgrade is whole
// or nothing; on Firebird each step is committed and a stopped upgrade can
// be run again. Throws rtl::EDatabaseError.
UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings);
// The same to the version of `schema`.
UpgradeResult UpgradeDatabase(const sql::ConnectionSettings& settings, const sql::schema::Definition& schema);

}  // namespace seed
