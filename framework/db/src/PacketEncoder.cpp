/*
 * Turns a table, or a table with its change marks, into one packet in a single pass. The shared
 * header goes first, then the rows, then for change packets the marks. All steps append to the
 * same PacketBytes, so the order of the calls is the layout, and Take hands over the finished
 * block.
 */
#include "PacketPacking.h"
#include "RowTableImpl.h"
#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace db {

// Reaches the table's cells for the encoder.
class PacketEncoder {
public:
    // Packer and the Pack functions write to the same output, and the packer holds nothing back,
    // so their calls can be mixed freely.
    static void PackRows(PacketBytes& out, const RowTable& table) {
        Packer pk(out);
        const std::size_t rows = table.RowCount();
        const std::size_t nf = table.FieldCount();
        pk.pack_array(std::uint32_t(rows));
        for (std::size_t r = 0; r < rows; ++r) {
            pk.pack_array(std::uint32_t(nf));
            const Cell* cells = table.impl_->Row(r);
            for (std::size_t c = 0; c < nf; ++c) {
                const Cell& cell = cells[c];
                switch (cell.Kind()) {
                    case CellKind::Null: pk.pack_nil(); break;
                    case CellKind::Text: PackText(out, cell.View()); break;
                    case CellKind::Float:
                    case CellKind::DateTime: PackDouble(out, cell.u.f); break;
                    case CellKind::Integer: pk.pack_int64(cell.u.i); break;
                    case CellKind::Boolean:
                        if (cell.u.i) pk.pack_true(); else pk.pack_false();
                        break;
                }
            }
        }
    }
};

rtl::Bytes EncodePacket(const RowTable& table) {
    PacketBytes bytes;
    // An estimate, not a limit: 1000 rows of 10 fields reserve 64 + 1000 * 121 = 121064 bytes, and
    // longer texts make the buffer grow.
    bytes.Reserve(64 + table.RowCount() * (1 + table.FieldCount() * 12));
    PackHeader(bytes, packet::kDataTag, packet::kDataItems, table.Fields());
    PacketEncoder::PackRows(bytes, table);
    return bytes.Take();
}

rtl::Bytes EncodeChangePacket(const ChangePacket& changes) {
    // The decoder refuses unequal counts, so they are caught before anything is written.
    if (changes.kinds.size() != changes.rows.RowCount())
        throw rtl::Exception("Pacote de alterações incoerente: " +
                             std::to_string(changes.rows.RowCount()) + " linhas e " +
                             std::to_string(changes.kinds.size()) + " marcas.");
    PacketBytes bytes;
    PackHeader(bytes, packet::kChangeTag, packet::kChangeItems, changes.rows.Fields());
    PacketEncoder::PackRows(bytes, changes.rows);
    Packer pk(bytes);
    pk.pack_array(std::uint32_t(changes.kinds.size()));
    for (ChangeKind k : changes.kinds) pk.pack_uint8(std::uint8_t(k));
    return bytes.Take();
}


}  // namespace db
