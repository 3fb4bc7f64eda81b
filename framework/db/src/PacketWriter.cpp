// Streams a data packet cell by cell. Each cell costs one check of its
// kind against a per-column mask and one size check of the output (two for
// a text of 32 bytes or more); the bytes grow in place (PacketBytes) and
// become the packet without a copy.
#include <algorithm>
#include <array>

#include "PacketPacking.h"
#include "RowTableImpl.h"
#include "db/Packet.h"
#include "rtl/Exceptions.h"

namespace db {

namespace {

constexpr unsigned Bit(CellKind kind) { return 1u << unsigned(kind); }

// The kinds of value a column of `type` takes from the writer: as
// CellFitsColumn, and an integer in a date-time column too.
// Worked out once per type: a writer is made for every packet of every call.
unsigned Accepted(FieldType type) {
    static const auto masks = [] {
        std::array<unsigned, std::size_t(FieldType::Boolean) + 1> m{};
        for (std::size_t t = 0; t < m.size(); ++t) {
            for (CellKind k : {CellKind::Null, CellKind::Text, CellKind::Float, CellKind::Integer, CellKind::Boolean,
                               CellKind::DateTime})
                if (CellFitsColumn(k, FieldType(t))) m[t] |= Bit(k);
            if (FieldType(t) == FieldType::DateTime) m[t] |= Bit(CellKind::Integer);
        }
        return m;
    }();
    return masks[std::size_t(type)];
}

[[noreturn]] void Refuse(const std::string& what) { throw rtl::Exception("PacketWriter: " + what); }

std::uint64_t BigEndianAt(const unsigned char* p, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// The size of the value the writer wrote at `p`, and where a text's bytes
// start (`textAt`, 0 for other values). Only the writer's own forms occur.
std::size_t WrittenSize(const unsigned char* p, std::size_t& textAt) {
    const unsigned char b = *p;
    textAt = 0;
    if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) return 1;
    if ((b & 0xe0) == 0xa0) return textAt = 1, 1 + (b & 0x1f);
    switch (b) {
        case 0xd9: return textAt = 2, 2 + p[1];
        case 0xda: return textAt = 3, 3 + BigEndianAt(p + 1, 2);
        case 0xdb: return textAt = 5, 5 + BigEndianAt(p + 1, 4);
        case 0xcc: case 0xd0: return 2;
        case 0xcd: case 0xd1: return 3;
        case 0xce: case 0xd2: case 0xca: return 5;
        default: return 9;  // 0xcf, 0xd3, 0xcb
    }
}

// The bytes of a row's array header.
std::size_t RowHeaderSize(unsigned char b) { return (b & 0xf0) == 0x90 ? 1 : b == 0xdc ? 3 : 5; }

}  // namespace

struct PacketWriter::Impl {
    std::vector<FieldDef> fields;
    std::vector<unsigned> accepts;  // per column, Bit() of each kind it takes
    PacketBytes out;
    std::size_t rowCountAt = 0;  // where the rows array's 32-bit count goes
    std::size_t rows = 0;
    std::size_t col = 0;
    bool finished = false;
    std::vector<std::size_t> rowStarts;  // byte offset of each row

    // Starts a row when needed and checks the value against the column.
    void Begin(CellKind kind) {
        if (finished || fields.empty() || !(accepts[col] & Bit(kind))) [[unlikely]]
            Refused(kind);
        if (col == 0) {
            rowStarts.push_back(out.Size());
            Packer(out).ArrayHeader(fields.size());
        }
    }
    [[noreturn]] void Refused(CellKind kind) const {
        if (finished) Refuse("pacote já concluído.");
        if (fields.empty()) Refuse("pacote sem campos não tem valores.");
        const FieldDef& def = fields[col];
        Refuse("campo '" + def.name + "' (" + FieldTypeName(def.type) + ") não aceita " + CellKindName(kind) + ".");
    }
    void End() {
        if (++col == fields.size()) {
            col = 0;
            ++rows;
        }
    }

    // Where cell `c` of a complete row starts, and its size.
    std::string_view WrittenCell(std::size_t row, std::size_t c, std::size_t& textAt) const {
        if (finished) Refuse("pacote já concluído.");
        if (row >= rows) Refuse("linha " + std::to_string(row) + " não foi escrita por inteiro.");
        if (c >= fields.size()) Refuse("campo " + std::to_string(c) + " inexistente.");
        const auto* base = reinterpret_cast<const unsigned char*>(out.Data());
        const unsigned char* p = base + rowStarts[row];
        p += RowHeaderSize(*p);
        for (std::size_t i = 0; i < c; ++i) p += WrittenSize(p, textAt);
        const std::size_t size = WrittenSize(p, textAt);
        return {reinterpret_cast<const char*>(p), size};
    }
};

PacketWriter::PacketWriter(std::vector<FieldDef> fields) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.fields = std::move(fields);
    m.accepts.reserve(m.fields.size());
    for (const auto& f : m.fields) m.accepts.push_back(Accepted(f.type));
    m.rowStarts.reserve(16);
    PackHeader(m.out, packet::kDataTag, packet::kDataItems, m.fields);
    // A fixed 32-bit array header, patched with the row count at the end.
    m.rowCountAt = m.out.Size();
    Packer(m.out).Array32Header(0);
}

PacketWriter::~PacketWriter() = default;

void PacketWriter::Null() {
    impl_->Begin(CellKind::Null);
    Packer(impl_->out).Nil();
    impl_->End();
}

void PacketWriter::Text(std::string_view value) {
    impl_->Begin(CellKind::Text);
    Packer(impl_->out).Text(value);
    impl_->End();
}

void PacketWriter::Float(double value) {
    impl_->Begin(CellKind::Float);
    Packer(impl_->out).Float(value);
    impl_->End();
}

void PacketWriter::Integer(std::int64_t value) {
    impl_->Begin(CellKind::Integer);
    // Float and date-time columns carry their values as doubles.
    if (impl_->fields[impl_->col].type == FieldType::Integer)
        Packer(impl_->out).Integer(value);
    else
        Packer(impl_->out).Float(double(value));
    impl_->End();
}

void PacketWriter::Boolean(bool value) {
    impl_->Begin(CellKind::Boolean);
    Packer(impl_->out).Boolean(value);
    impl_->End();
}

void PacketWriter::DateTime(rtl::TDateTime value) {
    impl_->Begin(CellKind::DateTime);
    Packer(impl_->out).Float(value.Value());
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

std::string_view PacketWriter::WrittenBytes(std::size_t row, std::size_t col) const {
    std::size_t textAt = 0;
    return impl_->WrittenCell(row, col, textAt);
}

std::string_view PacketWriter::WrittenText(std::size_t row, std::size_t col) const {
    std::size_t textAt = 0;
    const std::string_view cell = impl_->WrittenCell(row, col, textAt);
    if (textAt) return cell.substr(textAt);
    if (static_cast<unsigned char>(cell[0]) == 0xc0) return {};
    Refuse("campo '" + impl_->fields[col].name + "' da linha " + std::to_string(row) + " não é texto.");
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
    char* bytes = m.out.Data();
    std::vector<std::size_t> begin(n), size(n);
    for (std::size_t i = 0; i < n; ++i) {
        begin[i] = m.rowStarts[first + i];
        size[i] = (i + 1 < n ? m.rowStarts[first + i + 1] : m.out.Size()) - begin[i];
    }
    const std::string old(bytes + from, m.out.Size() - from);
    std::size_t at = from;
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(bytes + at, old.data() + (begin[order[i]] - from), size[order[i]]);
        m.rowStarts[first + i] = at;
        at += size[order[i]];
    }
}

std::size_t PacketWriter::RowCount() const { return impl_->rows; }

rtl::Bytes PacketWriter::Finish() {
    Impl& m = *impl_;
    if (m.finished) throw rtl::Exception("PacketWriter: pacote já concluído.");
    if (m.col != 0)
        throw rtl::Exception("PacketWriter: a última linha tem " + std::to_string(m.col) + " de " +
                             std::to_string(m.fields.size()) + " valores.");
    if (m.rows > 0xffffffffu) throw rtl::Exception("PacketWriter: linhas demais.");
    const auto n = std::uint32_t(m.rows);
    char* at = m.out.Data() + m.rowCountAt + 1;
    at[0] = char(n >> 24);
    at[1] = char(n >> 16);
    at[2] = char(n >> 8);
    at[3] = char(n);
    m.finished = true;
    return m.out.Take();
}

}  // namespace db
