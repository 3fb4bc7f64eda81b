#include <cstring>

#include <msgpack.hpp>

#include "PacketFormat.h"
#include "RowTableImpl.h"
#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace db {

namespace {

// msgpack's packer writes into anything with write(); the string then becomes
// the packet without another copy.
struct StringSink {
    std::string bytes;
    void write(const char* data, std::size_t size) { bytes.append(data, size); }
    // The packet lives on in every table loaded from it, so slack left by
    // the buffer's growth is given back once.
    std::string Take() {
        if (bytes.capacity() > bytes.size() + bytes.size() / 8) bytes.shrink_to_fit();
        return std::move(bytes);
    }
};
using Packer = msgpack::packer<StringSink>;

void PackText(Packer& pk, std::string_view text) {
    pk.pack_str(std::uint32_t(text.size()));
    pk.pack_str_body(text.data(), std::uint32_t(text.size()));
}

void PackHeader(Packer& pk, std::string_view tag, std::uint32_t items,
                const std::vector<FieldDef>& fields) {
    pk.pack_array(items);
    PackText(pk, tag);
    pk.pack_uint64(packet::kVersion);
    pk.pack_array(std::uint32_t(fields.size()));
    for (const auto& f : fields) {
        pk.pack_array(packet::kFieldItems);
        PackText(pk, f.name);
        pk.pack_uint8(std::uint8_t(f.type));
        pk.pack_uint32(std::uint32_t(f.size < 0 ? 0 : f.size));
    }
}

}  // namespace

// Reaches the table's cells for the encoder.
class PacketEncoder {
public:
    static void PackRows(Packer& pk, const RowTable& table) {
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
                    case CellKind::Text: PackText(pk, cell.View()); break;
                    case CellKind::Float:
                    case CellKind::DateTime: pk.pack_double(cell.u.f); break;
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
    StringSink sink;
    sink.bytes.reserve(64 + table.RowCount() * (1 + table.FieldCount() * 12));
    Packer pk(sink);
    PackHeader(pk, packet::kDataTag, packet::kDataItems, table.Fields());
    PacketEncoder::PackRows(pk, table);
    return rtl::Bytes(sink.Take());
}

rtl::Bytes EncodeChangePacket(const ChangePacket& changes) {
    if (changes.kinds.size() != changes.rows.RowCount())
        throw rtl::Exception("Pacote de alterações incoerente: " +
                             std::to_string(changes.rows.RowCount()) + " linhas e " +
                             std::to_string(changes.kinds.size()) + " marcas.");
    StringSink sink;
    Packer pk(sink);
    PackHeader(pk, packet::kChangeTag, packet::kChangeItems, changes.rows.Fields());
    PacketEncoder::PackRows(pk, changes.rows);
    pk.pack_array(std::uint32_t(changes.kinds.size()));
    for (ChangeKind k : changes.kinds) pk.pack_uint8(std::uint8_t(k));
    return rtl::Bytes(sink.Take());
}

// --- PacketWriter ------------------------------------------------------------

struct PacketWriter::Impl {
    std::vector<FieldDef> fields;
    StringSink sink;
    Packer pk{sink};
    std::size_t rowCountAt = 0;  // where the rows array's 32-bit count goes
    std::size_t rows = 0;
    std::size_t col = 0;
    bool finished = false;
    std::vector<std::size_t> rowStarts;  // byte offset of each row

    // Starts a row when needed and checks the value against the column.
    void Begin(CellKind kind) {
        if (finished) throw rtl::Exception("PacketWriter: pacote já concluído.");
        if (fields.empty()) throw rtl::Exception("PacketWriter: pacote sem campos não tem valores.");
        const FieldDef& def = fields[col];
        const bool textInText = kind == CellKind::Text && def.type == FieldType::String;  // most cells
        if (!textInText && !CellFitsColumn(kind, def.type) &&
            !(kind == CellKind::Integer && def.type == FieldType::DateTime))
            throw rtl::Exception("PacketWriter: campo '" + def.name + "' (" +
                                 FieldTypeName(def.type) + ") não aceita " + CellKindName(kind) +
                                 ".");
        if (col == 0) {
            rowStarts.push_back(sink.bytes.size());
            pk.pack_array(std::uint32_t(fields.size()));
        }
    }
    void End() {
        if (++col == fields.size()) {
            col = 0;
            ++rows;
        }
    }
};

PacketWriter::PacketWriter(std::vector<FieldDef> fields) : impl_(std::make_unique<Impl>()) {
    impl_->fields = std::move(fields);
    PackHeader(impl_->pk, packet::kDataTag, packet::kDataItems, impl_->fields);
    // A fixed 32-bit array header, patched with the row count at the end.
    impl_->rowCountAt = impl_->sink.bytes.size();
    impl_->sink.bytes.append("\xdd\0\0\0\0", 5);
}

PacketWriter::~PacketWriter() = default;

void PacketWriter::Null() {
    impl_->Begin(CellKind::Null);
    impl_->pk.pack_nil();
    impl_->End();
}

void PacketWriter::Text(std::string_view value) {
    impl_->Begin(CellKind::Text);
    PackText(impl_->pk, value);
    impl_->End();
}

void PacketWriter::Float(double value) {
    impl_->Begin(CellKind::Float);
    impl_->pk.pack_double(value);
    impl_->End();
}

void PacketWriter::Integer(std::int64_t value) {
    impl_->Begin(CellKind::Integer);
    // Float and date-time columns carry their values as doubles.
    if (impl_->fields[impl_->col].type == FieldType::Integer)
        impl_->pk.pack_int64(value);
    else
        impl_->pk.pack_double(double(value));
    impl_->End();
}

void PacketWriter::Boolean(bool value) {
    impl_->Begin(CellKind::Boolean);
    if (value) impl_->pk.pack_true(); else impl_->pk.pack_false();
    impl_->End();
}

void PacketWriter::DateTime(rtl::TDateTime value) {
    impl_->Begin(CellKind::DateTime);
    impl_->pk.pack_double(value.Value());
    impl_->End();
}

void PacketWriter::Value(const rtl::Variant& value) {
    using K = rtl::Variant::Kind;
    switch (value.GetKind()) {
        case K::Null: return Null();
        case K::Boolean: return Boolean(value.AsBoolean());
        case K::Integer: return Integer(value.AsInteger());
        case K::Float: return Float(value.AsFloat());
        case K::DateTime: return DateTime(value.AsDateTime());
        case K::Text: return Text(value.AsText());
        case K::Array:
        case K::Binary:
            throw rtl::Exception(std::string("PacketWriter: valor do tipo ") +
                                 rtl::Variant::KindName(value.GetKind()) +
                                 " não cabe numa célula.");
    }
}

void PacketWriter::ReorderLastRows(const std::vector<std::size_t>& order) {
    Impl& m = *impl_;
    if (m.finished) throw rtl::Exception("PacketWriter: pacote já concluído.");
    if (m.col != 0) throw rtl::Exception("PacketWriter: a última linha está incompleta.");
    const std::size_t n = order.size();
    if (n > m.rows) throw rtl::Exception("PacketWriter: há menos linhas que a ordem dada.");
    std::vector<bool> seen(n);
    for (std::size_t i : order) {
        if (i >= n || seen[i]) throw rtl::Exception("PacketWriter: a ordem dada não é uma permutação.");
        seen[i] = true;
    }
    if (n < 2) return;
    const std::size_t first = m.rows - n, from = m.rowStarts[first];
    std::string& bytes = m.sink.bytes;
    std::vector<std::size_t> begin(n), size(n);
    for (std::size_t i = 0; i < n; ++i) {
        begin[i] = m.rowStarts[first + i];
        size[i] = (i + 1 < n ? m.rowStarts[first + i + 1] : bytes.size()) - begin[i];
    }
    const std::string old = bytes.substr(from);
    std::size_t at = from;
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(bytes.data() + at, old.data() + (begin[order[i]] - from), size[order[i]]);
        m.rowStarts[first + i] = at;
        at += size[order[i]];
    }
}

std::size_t PacketWriter::RowCount() const { return impl_->rows; }

rtl::Bytes PacketWriter::Finish() {
    if (impl_->finished) throw rtl::Exception("PacketWriter: pacote já concluído.");
    if (impl_->col != 0)
        throw rtl::Exception("PacketWriter: a última linha tem " + std::to_string(impl_->col) +
                             " de " + std::to_string(impl_->fields.size()) + " valores.");
    if (impl_->rows > 0xffffffffu) throw rtl::Exception("PacketWriter: linhas demais.");
    const auto n = std::uint32_t(impl_->rows);
    char* at = impl_->sink.bytes.data() + impl_->rowCountAt + 1;
    at[0] = char(n >> 24);
    at[1] = char(n >> 16);
    at[2] = char(n >> 8);
    at[3] = char(n);
    impl_->finished = true;
    return rtl::Bytes(impl_->sink.Take());
}

}  // namespace db
