/*
 * Binds one variant to one parameter of a prepared SQLite statement, picking the sqlite3_bind call
 * by the variant's kind and leaving the result code to the caller.
 */
#include "sql/SQLiteBind.h"

#include <sqlite3.h>

#include <string>

#include "rtl/Exceptions.h"
#include "sql/Values.h"

namespace sql {

int BindSQLiteValue(sqlite3_stmt* stmt, int index, const rtl::Variant& value, BoundBytes bytes) {
    using K = rtl::Variant::Kind;
    // With SQLITE_STATIC SQLite keeps only the pointer, so text and binary buffers must stay alive
    // and unchanged until the parameter is bound again or the statement is finalized;
    // SQLITE_TRANSIENT copies them during the call.
    const auto lifetime = bytes == BoundBytes::Copied ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (value.GetKind()) {
        case K::Null: return sqlite3_bind_null(stmt, index);
        case K::Boolean: return sqlite3_bind_int(stmt, index, value.AsBoolean() ? 1 : 0);
        case K::Integer: return sqlite3_bind_int64(stmt, index, value.AsInteger());
        case K::Float: return sqlite3_bind_double(stmt, index, value.AsFloat());
        case K::DateTime: {
            // A temporary: always copied.
            const std::string text = ToIsoText(value.AsDateTime());
            return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        case K::Text: {
            const std::string& text = value.AsText();
            return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), lifetime);
        }
        case K::Binary: {
            const auto view = value.AsBinary().View();
            return sqlite3_bind_blob(stmt, index, view.data(), static_cast<int>(view.size()), lifetime);
        }
        // Falls out to the throw below: an array raises instead of returning a code.
        case K::Array: break;
    }
    throw rtl::EDatabaseError("Um vetor não pode ser passado como parâmetro de consulta.");
}

}  // namespace sql
