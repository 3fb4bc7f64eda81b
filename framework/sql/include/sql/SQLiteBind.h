#pragma once
#include "rtl/Variant.h"

struct sqlite3_stmt;

namespace sql {

// How long the bound bytes must live: copied by SQLite, or only until the
// statement has stepped (the caller keeps the values alive until then).
enum class BoundBytes { Copied, KeptByCaller };

// Binds one value to the 1-based parameter `index`, as the database stores
// it (date-times as ISO text). Returns SQLite's result code; throws
// rtl::EDatabaseError for an array, which no parameter can take.
int BindSQLiteValue(sqlite3_stmt* stmt, int index, const rtl::Variant& value,
                    BoundBytes bytes = BoundBytes::Copied);

}  // namespace sql
