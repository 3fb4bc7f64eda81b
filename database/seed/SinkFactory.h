#pragma once
#include <memory>

#include "Sink.h"
#include "sql/ConnectionSettings.h"

namespace seed {

// A new database for `settings`, built by the loader of its engine (a file
// written directly for SQLite, a server database for Firebird). Fails when
// one exists, unless `replace` is set. Throws rtl::EDatabaseError.
std::unique_ptr<DatabaseSink> CreateDatabase(const sql::ConnectionSettings& settings, bool replace);

}  // namespace seed
