/*
 * Turns query results into data packets, reading each cell by its field's type. WritePacket takes
 * whole tables already in memory, in their own order or in one the caller gives, while WriteRow
 * adds a single row to a writer the caller holds, so large results need no table in between. Both
 * check the column count before they write, and both leave NULL and the typed conversion to
 * WriteCell.
 */
#include "Packets.h"

#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace srv {
namespace {
using db::FieldDef;
using db::FieldType;
// Reads a RowTable's row or a statement's current one alike.
template <class Source, class... Row>
void WriteCell(db::PacketWriter& w, const FieldDef& def, const Source& t, std::size_t col, Row... row) {
    if (t.IsNull(row..., col)) {
        w.Null();
        return;
    }
    switch (def.type) {
        case FieldType::String: w.Text(t.Text(row..., col)); break;
        case FieldType::DateTime: w.DateTime(t.DateTime(row..., col)); break;
        case FieldType::Float: w.Float(t.Float(row..., col)); break;
        case FieldType::Integer: w.Integer(t.Integer(row..., col)); break;
        case FieldType::Boolean: w.Boolean(t.Boolean(row..., col)); break;
    }
}

[[noreturn]] void TooFewColumns(std::size_t columns, std::size_t fields) {
    throw rtl::Exception("Consulta devolveu " + std::to_string(columns) + " colunas para " + std::to_string(fields) +
                         " campos.");
}
}  // namespace

rtl::Bytes WritePacket(const std::vector<FieldDef>& fields, const std::vector<const db::RowTable*>& tables,
                       const std::vector<RowRef>* order) {
    // Tables are checked before a cell is written. Extra columns are allowed and ignored: a
    // statement may read some for sorting only.
    for (const auto* t : tables)
        if (t->FieldCount() < fields.size()) TooFewColumns(t->FieldCount(), fields.size());
    db::PacketWriter w(fields);
    auto row = [&](const db::RowTable& t, std::size_t r) {
        for (std::size_t c = 0; c < fields.size(); ++c) WriteCell(w, fields[c], t, c, r);
    };
    if (order) {
        for (const auto& ref : *order) row(*tables[ref.table], ref.row);
    } else {
        for (const auto* t : tables)
            for (std::size_t r = 0; r < t->RowCount(); ++r) row(*t, r);
    }
    return w.Finish();
}

void WriteRow(db::PacketWriter& w, const std::vector<FieldDef>& fields, const sql::ResultRow& row,
              const ReplacedText* replaced, std::size_t first) {
    if (row.Fields().size() < first + fields.size()) TooFewColumns(row.Fields().size() - first, fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
        // `replaced->col` counts fields, not columns, so `first` is not added to it. A replacement
        // without text writes NULL and does not fall back to the row's own value.
        if (fields[c].type != FieldType::String) {
            WriteCell(w, fields[c], row, first + c);
        } else if (const auto text = replaced && replaced->col == c ? replaced->text : row.TextOrNull(first + c)) {
            w.Text(*text);
        } else {
            w.Null();
        }
    }
}

}  // namespace srv
