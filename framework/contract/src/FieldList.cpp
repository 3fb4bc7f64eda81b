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

db::FieldDef FromColumn(const FieldSpec& spec) {
    const std::string table(spec.table), name(spec.name);
    const sql::schema::Column* column = dbschema::ReceivablesSchema().FindColumn(table, name);
    if (!column) throw rtl::Exception("O esquema não tem a coluna " + table + "." + name + " de um pacote.");
    const db::FieldType type = PacketType(column->type);
    if (spec.numberAsText) {
        if (type != db::FieldType::Integer)
            throw rtl::Exception("A coluna " + table + "." + name + " não é numérica e não vai como texto de um número.");
        return {name, db::FieldType::String, spec.size};
    }
    return {name, type, type == db::FieldType::String ? column->size : 0};
}

}  // namespace

std::vector<db::FieldDef> Resolve(std::span<const FieldSpec> specs) {
    std::vector<db::FieldDef> out;
    out.reserve(specs.size());
    for (const FieldSpec& spec : specs)
        out.push_back(spec.table.empty() ? db::FieldDef{std::string(spec.name), spec.type, spec.size} : FromColumn(spec));
    return out;
}

}  // namespace contract
