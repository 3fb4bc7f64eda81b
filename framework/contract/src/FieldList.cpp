/*
 * Turns field declarations into the field definitions of a packet, keeping their order. A
 * declaration with no table supplies its own type and size; one with a table takes its type from
 * the receivables schema, so a column missing there throws instead of yielding a guessed field.
 */
#include "contract/FieldList.h"

#include <string>

#include "ReceivablesSchema.h"
#include "rtl/Exceptions.h"

namespace contract {
namespace {

using sql::schema::ColumnType;

db::FieldType PacketType(ColumnType type) {
    switch (type) {
        case ColumnType::Varchar: return db::FieldType::String;
        case ColumnType::Date:
        case ColumnType::Timestamp: return db::FieldType::DateTime;
        case ColumnType::Numeric: return db::FieldType::Float;
        case ColumnType::Integer:
        case ColumnType::BigInt:
        case ColumnType::Identity: return db::FieldType::Integer;
    }
    return db::FieldType::String;
}

db::FieldDef FromColumn(const FieldDecl& decl) {
    const std::string table(decl.table), name(decl.name);
    const sql::schema::Column* column = dbschema::ReceivablesSchema().FindColumn(table, name);
    if (!column) throw rtl::Exception("O esquema não tem a coluna " + table + "." + name + " de um pacote.");
    const db::FieldType type = PacketType(column->type);
    // Sends an integer column as text; the size must come from the declaration, as the column's
    // own type gives no text width.
    if (decl.numberAsText) {
        if (type != db::FieldType::Integer)
            throw rtl::Exception("A coluna " + table + "." + name + " não é numérica e não vai como texto de um número.");
        return {name, db::FieldType::String, decl.size};
    }
    // Only text carries a size; other types get 0, as FieldDef expects.
    return {name, type, type == db::FieldType::String ? column->size : 0};
}

}  // namespace

std::vector<db::FieldDef> Resolve(std::span<const FieldDecl> specs) {
    std::vector<db::FieldDef> out;
    out.reserve(specs.size());
    for (const FieldDecl& decl : specs)
        out.push_back(decl.table.empty() ? db::FieldDef{std::string(decl.name), decl.type, decl.size} : FromColumn(decl));
    return out;
}

}  // namespace contract
