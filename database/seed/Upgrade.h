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

// `schema` as a database of `version` has it: without the columns that the
// upgrades from that version on add, in its tables, indexes, copies and
// totals, and without the tables and indexes they add, with what names
// those (grants and change counters among them). Each step works from its
// own version's, so a later step may change the same index again, and no
// step grants rights on a table a later one makes.
sql::schema::Definition AsOfVersion(const sql::schema::Definition& schema, int version);

}  // namespace seed
