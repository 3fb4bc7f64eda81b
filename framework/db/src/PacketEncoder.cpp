/*
 * Writes a table or a set of changes as one packet: a header made from the tag and the fields,
 * then an array for each row, then for changes a list of marks in row order. Both entry points
 * append to a local PacketBytes and end with Take, which hands over the finished block without
 * copying it.
 */
#include "PacketPacking.h"
#include "RowTableImpl.h"
#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace db {

// Reaches the table's cells for the encoder.
class PacketEncoder {
public:
    static void PackRows(PacketBytes& out, const RowTable& table) {
        Packer pk(out);
        const std::size_t rows = table.RowCount();
        const std::size_t nf = table.FieldCount();
        pk.ArrayHeader(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            pk.ArrayHeader(nf);
            const Cell* cells = table.impl_->Row(r);
            for (std::size_t c = 0; c < nf; ++c) {
                const Cell& cell = cells[c];
                switch (cell.Kind()) {
                    case CellKind::Null: pk.Nil(); break;
                    case CellKind::Text: pk.Text(cell.View()); break;
                    case CellKind::Float:
                    // Both kinds keep a double in the cell; on reading, the column's type tells
                    // them apart.
                    case CellKind::DateTime: pk.Float(cell.u.f); break;
                    case CellKind::Integer: pk.Integer(cell.u.i); break;
                    case CellKind::Boolean: pk.Boolean(cell.u.i != 0); break;
                }
            }
        }
    }
};

rtl::Bytes EncodePacket(const RowTable& table) {
    PacketBytes bytes;
    // An estimate of 12 bytes per value: 1000 rows of 5 fields reserve 61064 bytes. Longer texts
    // simply make the buffer grow.
    bytes.Reserve(64 + table.RowCount() * (1 + table.FieldCount() * 12));
    PackHeader(bytes, packet::kDataTag, packet::kDataItems, table.Fields());
    PacketEncoder::PackRows(bytes, table);
    return bytes.Take();
}

rtl::Bytes EncodeChangePacket(const ChangePacket& changes) {
    // Checked before anything is written, as marks match rows only by position.
    if (changes.kinds.size() != changes.rows.RowCount())
        throw rtl::Exception("Pacote de alterações incoerente: " +
                             std::to_string(changes.rows.RowCount()) + " linhas e " +
                             std::to_string(changes.kinds.size()) + " marcas.");
    PacketBytes bytes;
    PackHeader(bytes, packet::kChangeTag, packet::kChangeItems, changes.rows.Fields());
    PacketEncoder::PackRows(bytes, changes.rows);
    Packer pk(bytes);
    pk.ArrayHeader(changes.kinds.size());
    for (ChangeKind k : changes.kinds) pk.Unsigned(std::uint8_t(k));
    return bytes.Take();
}


}  // namespace db
