#pragma once
#include "rtl/Exceptions.h"
#include "sql/Connection.h"

namespace dbschema {

// A database whose schema is older than this program's: it says what to do.
class EOlderSchema : public rtl::EDatabaseError {
public:
    using rtl::EDatabaseError::EDatabaseError;
};

// The schema version of the database `db` is connected to (its row of
// VERSAOESQUEMA). Throws rtl::EDatabaseError, in Portuguese, when it cannot
// be read.
int DatabaseVersion(sql::Connection& db);

// Refuses, with what to do, a database older than this program's schema
// (EOlderSchema).
// Newer ones are accepted: a version only adds to the one before it.
void RequireCurrentSchema(sql::Connection& db);

}  // namespace dbschema
