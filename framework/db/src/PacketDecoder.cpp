// Decodes packets straight into row cells. The layout is fixed, so the
// reader walks it by hand: no msgpack object tree, no allocation per value,
// text cells viewing the packet's own bytes, and the common value forms of
// each column type read inline. Every count is checked before anything is
// reserved, every length against the bytes left.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

#include <QString>

#include "PacketFormat.h"
#include "PacketText.h"
#include "RowTableImpl.h"
#include "db/Packet.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace db {

namespace {

// What decoding may take beyond four times the packet's size.
constexpr std::size_t kFixedBudget = 1u << 20;

// Zero-based places of the packet's own items, used in messages such as "no elemento 2" for the
// field list. They do not steer the reading: the order of the calls in Run does.
constexpr std::uint32_t kTagItem = 0, kVersionItem = 1, kFieldsItem = 2, kRowsItem = 3,
                        kMarksItem = 4;

// The layout's own depth: packet, its lists, a field definition or a row.
constexpr std::size_t kLayoutDepth = 3;

// Failures are out of line, so the paths that read cells keep small frames.
[[noreturn, gnu::cold, gnu::noinline]] void Fail(const std::string& what) {
    throw rtl::EDecodeError("Pacote inválido: " + what + ".");
}
[[noreturn, gnu::cold, gnu::noinline]] void Fail(const char* what) { Fail(std::string(what)); }

// Goes through memcpy because a number in a packet may start at any address, aligned or not. On a
// little-endian machine the bytes are then swapped: 01 02 loads as 0x0201 and becomes 0x0102. T
// must be 2, 4 or 8 bytes wide, since any other size would fall into the 64-bit swap.
template <typename T>
T BigEndian(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof v == 2) v = T(__builtin_bswap16(v));
        else if constexpr (sizeof v == 4) v = T(__builtin_bswap32(v));
        else v = T(__builtin_bswap64(v));
    }
    return v;
}

double Float64(const unsigned char* p) { return std::bit_cast<double>(BigEndian<std::uint64_t>(p)); }
float Float32(const unsigned char* p) { return std::bit_cast<float>(BigEndian<std::uint32_t>(p)); }

// One MessagePack value's header, with a text's bytes.
struct Value {
    // Unexpected uses these as indexes into its table of names, so a new kind or a new order must
    // be repeated there.
    enum Kind { Nil, Boolean, Positive, Negative, Number, Text, Binary, Extension, Array, Map };
    Kind kind = Nil;
    std::uint64_t u = 0;   // Positive; Boolean as 0/1
    std::int64_t i = 0;    // Negative
    double f = 0;          // Number
    std::uint32_t n = 0;   // Text length, Array/Map count
    const char* s = nullptr;
};

// Where a value sits, for messages.
struct Place {
    enum Kind { Start, Item, Field, Row, Mark };
    Kind kind;
    std::size_t index = 0;
};

}  // namespace

// Hidden: its members are called only here, and a hidden member is called
// directly (or inlined), not through the library's symbol table.
class __attribute__((visibility("hidden"))) PacketDecoder {
public:
    // The packet and the limits are kept by reference, so both must outlive the decoder. Empty and
    // oversized packets are refused here, before a byte is read.
    PacketDecoder(const rtl::Bytes& packet, const DecodeLimits& limits, bool change)
        : limits_(limits),
          change_(change),
          tag_(change ? packet::kChangeTag : packet::kDataTag),
          items_(change ? packet::kChangeItems : packet::kDataItems),
          packet_(packet) {
        if (packet.Size() == 0) Fail("vazio");
        if (packet.Size() > limits.maxBytes)
            Fail("tamanho de " + std::to_string(packet.Size()) + " bytes excede o limite de " +
                 std::to_string(limits.maxBytes));
        base_ = reinterpret_cast<const unsigned char*>(packet.View().data());
        p_ = base_;
        end_ = base_ + packet.Size();
    }

    // The order is the layout's and also a dependency: rows need the column count and types from
    // the fields, and marks are checked against the row count. Any fault throws, so a table is
    // taken only after the whole packet has been accepted.
    void Run() {
        const Value top = Read();
        if (top.kind != Value::Array) Unexpected(top, {Place::Start});
        Enter(1);
        if (top.n != items_)
            Fail("esperados " + std::to_string(items_) + " elementos, vieram " +
                 std::to_string(top.n));
        ReadTag();
        ReadVersion();
        ReadFields();
        ReadRows();
        if (change_) ReadMarks();
        // The items must end exactly where the packet does; bytes left over mean the packet is not
        // what its headers say.
        if (p_ != end_)
            Fail(std::to_string(end_ - p_) + " bytes a mais depois do fim");
        // Text cells point into the packet instead of holding copies, so the table keeps a share
        // of its bytes. Without it the texts would dangle once the caller let the packet go.
        table_.impl_->buffers.push_back({packet_.Shared(), packet_.Size()});
    }

    // Moves the result out, so it is for one call, after Run.
    RowTable TakeTable() { return std::move(table_); }
    std::vector<ChangeKind> TakeMarks() { return std::move(marks_); }

private:
    std::size_t Left() const { return std::size_t(end_ - p_); }

    // Must come before each read past p_: the pointers themselves carry no bound.
    void Need(std::size_t bytes) const {
        if (Left() < bytes) Fail("truncado");
    }

    // Depth counts open arrays: 1 for the packet, 2 for its lists, 3 for a field definition or a
    // row.
    void Enter(std::size_t depth) const {
        if (depth > limits_.maxDepth)
            Fail("aninhamento acima de " + std::to_string(limits_.maxDepth) + " níveis");
    }

    // Reads one value's header (and a text's bytes) at p_, whatever its form.
    Value Read() {
        Need(1);
        const unsigned char b = *p_;
        Value v;
        // Reads the count that follows the format byte and moves past both. The bytes are checked
        // first, so a header cut short fails instead of reading beyond the packet.
        const auto length = [&](std::size_t bytes) -> std::uint32_t {
            Need(1 + bytes);
            std::uint32_t n = bytes == 1 ? p_[1]
                              : bytes == 2 ? BigEndian<std::uint16_t>(p_ + 1)
                                           : BigEndian<std::uint32_t>(p_ + 1);
            p_ += 1 + bytes;
            return n;
        };
        // Expects p_ already past the header, on the text's first byte. The view it leaves in v
        // points into the packet, and its UTF-8 is not checked here.
        const auto text = [&](std::uint32_t n) {
            Need(n);
            v.kind = Value::Text;
            v.n = n;
            v.s = reinterpret_cast<const char*>(p_);
            p_ += n;
        };
        const auto positive = [&](std::uint64_t u, std::size_t bytes) {
            v.kind = Value::Positive;
            v.u = u;
            p_ += 1 + bytes;
        };
        // A signed form holding zero or more is reported as Positive, so callers see one kind
        // whatever width or sign form was written: d0 05 gives Positive 5, d0 fb gives Negative
        // -5.
        const auto integer = [&](std::int64_t i, std::size_t bytes) {
            if (i < 0) v.kind = Value::Negative, v.i = i;
            else v.kind = Value::Positive, v.u = std::uint64_t(i);
            p_ += 1 + bytes;
        };
        // The short forms carry their value or count in the byte itself: 0x93 is an array of 3,
        // 0xa5 a text of 5 bytes, 0xe0 the number -32. For arrays and maps only the header is
        // consumed; the elements are left for the caller.
        if (b <= 0x7f) positive(b, 0);
        else if (b <= 0x8f) v.kind = Value::Map, v.n = b & 0x0f, ++p_;
        else if (b <= 0x9f) v.kind = Value::Array, v.n = b & 0x0f, ++p_;
        else if (b <= 0xbf) ++p_, text(b & 0x1f);
        else if (b >= 0xe0) integer(std::int8_t(b), 0);
        else switch (b) {
            case 0xc0: v.kind = Value::Nil; ++p_; break;
            case 0xc2: case 0xc3: v.kind = Value::Boolean; v.u = b & 1; ++p_; break;
            // Binary and extension values are only named, and p_ stays on their first byte. That
            // is enough because every caller of Read fails on these kinds; one that accepted them
            // would have to step over the contents first.
            case 0xc4: case 0xc5: case 0xc6: v.kind = Value::Binary; break;
            case 0xc7: case 0xc8: case 0xc9: case 0xd4: case 0xd5: case 0xd6: case 0xd7: case 0xd8:
                v.kind = Value::Extension;
                break;
            case 0xca: Need(5); v.kind = Value::Number; v.f = Float32(p_ + 1); p_ += 5; break;
            case 0xcb: Need(9); v.kind = Value::Number; v.f = Float64(p_ + 1); p_ += 9; break;
            case 0xcc: Need(2); positive(p_[1], 1); break;
            case 0xcd: Need(3); positive(BigEndian<std::uint16_t>(p_ + 1), 2); break;
            case 0xce: Need(5); positive(BigEndian<std::uint32_t>(p_ + 1), 4); break;
            case 0xcf: Need(9); positive(BigEndian<std::uint64_t>(p_ + 1), 8); break;
            case 0xd0: Need(2); integer(std::int8_t(p_[1]), 1); break;
            case 0xd1: Need(3); integer(std::int16_t(BigEndian<std::uint16_t>(p_ + 1)), 2); break;
            case 0xd2: Need(5); integer(std::int32_t(BigEndian<std::uint32_t>(p_ + 1)), 4); break;
            case 0xd3: Need(9); integer(std::int64_t(BigEndian<std::uint64_t>(p_ + 1)), 8); break;
            // The inner call moves p_ past the length before text takes the bytes from there.
            case 0xd9: text(length(1)); break;
            case 0xda: text(length(2)); break;
            case 0xdb: text(length(4)); break;
            case 0xdc: v.kind = Value::Array; v.n = length(2); break;
            case 0xdd: v.kind = Value::Array; v.n = length(4); break;
            case 0xde: v.kind = Value::Map; v.n = length(2); break;
            case 0xdf: v.kind = Value::Map; v.n = length(4); break;
            // Only 0xc1 gets here, the one byte MessagePack never uses. p_ has not moved, so the
            // position given is that byte's own offset.
            default: Fail("byte inválido na posição " + std::to_string(p_ - base_));
        }
        return v;
    }

    // An array header where the layout has one, at the given depth.
    std::uint32_t ReadArray(std::size_t depth, Place at) {
        const Value v = Read();
        if (v.kind != Value::Array) Unexpected(v, at);
        // The kind is checked before the depth, so a wrong value is reported as such and not as
        // nesting.
        Enter(depth);
        return v.n;
    }

    // Takes any width, so 1 written in nine bytes counts the same as 1 written in one.
    std::uint64_t ReadPositive(Place at) {
        const Value v = Read();
        if (v.kind != Value::Positive) Unexpected(v, at);
        return v.u;
    }

    // The result views the packet's bytes, unchecked for UTF-8. Callers validate it, compare it or
    // pass it through Printable before it reaches a message.
    std::string_view ReadText(Place at) {
        const Value v = Read();
        if (v.kind != Value::Text) Unexpected(v, at);
        return {v.s, v.n};
    }

    void ReadTag() {
        const std::string_view tag = ReadText({Place::Item, kTagItem});
        if (tag != tag_)
            Fail("identificação '" + Printable(tag) + "' em vez de '" + std::string(tag_) + "'");
    }

    void ReadVersion() {
        const std::uint64_t v = ReadPositive({Place::Item, kVersionItem});
        if (v != packet::kVersion) Fail("versão " + std::to_string(v) + " desconhecida");
    }

    void ReadFields() {
        const std::uint32_t n = ReadArray(2, {Place::Item, kFieldsItem});
        if (n > limits_.maxFields)
            Fail(std::to_string(n) + " campos excedem o limite de " +
                 std::to_string(limits_.maxFields));
        // A field definition takes at least four bytes.
        if (std::size_t(n) * 4 > Left()) Fail("truncado (lista de campos)");
        // Allocated only after the count has passed both the limit and the bytes left, so a header
        // claiming millions of fields costs no memory.
        std::vector<FieldDef> defs(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const Place at{Place::Field, i};
            const std::uint32_t items = ReadArray(3, at);
            if (items != packet::kFieldItems)
                Fail("definição do campo " + std::to_string(i) + " com " + std::to_string(items) +
                     " elementos");
            const std::string_view name = ReadText(at);
            if (name.empty()) Fail("campo " + std::to_string(i) + " sem nome");
            if (name.size() > limits_.maxNameBytes)
                Fail("nome do campo " + std::to_string(i) + " excede " +
                     std::to_string(limits_.maxNameBytes) + " bytes");
            // Checked before the name goes into any message or into QString, whose conversion
            // would replace bad bytes and could make two different names look alike.
            if (!rtl::IsValidUtf8(name))
                Fail("nome do campo " + std::to_string(i) + " não é UTF-8 válido");
            defs[i].name.assign(name);
            const std::uint64_t type = ReadPositive(at);
            // Boolean is taken as the highest type number, so the cast below yields a known type
            // only while it stays last in FieldType.
            if (type > std::uint64_t(FieldType::Boolean))
                Fail("tipo " + std::to_string(type) + " do campo " + std::to_string(i) +
                     " desconhecido");
            defs[i].type = FieldType(type);
            const std::uint64_t size = ReadPositive(at);
            if (size > packet::kMaxFieldSize)
                Fail("tamanho " + std::to_string(size) + " do campo " + std::to_string(i) +
                     " absurdo");
            // The bound above, 16777216, keeps the value well within int.
            defs[i].size = int(size);
        }
        // Sorted, so a thousand long names cost no million comparisons.
        std::vector<QString> folded;
        folded.reserve(defs.size());
        // Names are compared with case folded, so "Nome" and "NOME" count as the same field. Equal
        // names end up side by side after the sort, and one pass over neighbours finds them.
        for (const auto& d : defs)
            folded.push_back(QString::fromUtf8(d.name.data(), qsizetype(d.name.size())).toCaseFolded());
        std::sort(folded.begin(), folded.end());
        const auto twin = std::adjacent_find(folded.begin(), folded.end());
        if (twin != folded.end()) Fail("campo '" + twin->toStdString() + "' repetido");
        // The definitions move into the table; from here on ReadRows and the messages take names,
        // types and the field count from it.
        table_ = RowTable(std::move(defs));
    }

    void ReadRows() {
        const std::uint32_t n = ReadArray(2, {Place::Item, kRowsItem});
        const std::size_t nf = table_.FieldCount();
        if (n > limits_.maxRows)
            Fail(std::to_string(n) + " linhas excedem o limite de " +
                 std::to_string(limits_.maxRows));
        // Each row takes at least its header byte and one byte per value.
        if (std::size_t(n) * (1 + nf) > Left()) Fail("truncado (linhas)");
        // A cell takes 12 bytes whatever its value's size: rows of 1-byte
        // values would cost twelve times the packet. Decoding never takes
        // more than four times the packet's size, plus room for small packets.
        // A row without fields still takes one cell, to keep rows apart.
        const std::size_t slotCells = std::max<std::size_t>(nf, 1);
        // Counts the cells plus the 4-byte order entry of each row. With 12-byte cells, 1000000
        // rows of 3 fields cost 40000000 bytes, so the packet must have at least 9737856 bytes,
        // though the rows alone could fit in 4000000.
        const std::size_t cost = std::size_t(n) * (slotCells * sizeof(Cell) + sizeof(std::uint32_t));
        if (cost > 4 * packet_.Size() + kFixedBudget)
            Fail(std::to_string(n) + " linhas de " + std::to_string(nf) +
                 " campos ocupariam memória demais para um pacote de " +
                 std::to_string(packet_.Size()) + " bytes");
        // A row opens the third level only if there is one, so an empty list does not count
        // towards the depth.
        if (n > 0) Enter(3);
        auto& im = *table_.impl_;
        // Sized once, unset, then filled through a pointer: a cell costs no
        // capacity check, no store of the vector's end and no write before its own.
        im.cells.resize(std::size_t(n) * slotCells);
        // Rows start in the packet's order: entry r holds r.
        im.order.resize(n);
        std::iota(im.order.begin(), im.order.end(), std::uint32_t{0});
        // A flat copy of the column types, indexed by column both in the loop and by GeneralCell
        // and WrongType. It must be filled before the first cell is read.
        types_.clear();
        for (const auto& d : table_.Fields()) types_.push_back(d.type);
        // The loop keeps the reader's place and what it reads per cell in
        // locals: a cell's store could otherwise be taken to change them,
        // and they would be read again from the decoder after each one.
        Cursor at{p_, end_, maxText_};
        const FieldType* const types = types_.data();
        Cell* out = im.cells.data();
        for (std::uint32_t r = 0; r < n; ++r) {
            // The usual row header is one byte, 0x90 plus the field count. The test for fewer than
            // 16 fields is needed because 0x90 | 16 is 0x90 again: an empty array would pass for a
            // row of 16 values.
            if (at.p != at.end && *at.p == (0x90 | nf) && nf < 16) {
                ++at.p;
            } else {
                // ReadRowHeader works on p_, not on the cursor, so the place is handed over before
                // the call and taken back after it. The same goes for any call from the loop that
                // reads through Read.
                p_ = at.p;
                ReadRowHeader(r, nf);
                at.p = p_;
            }
            // Fills the single cell set aside for a row without fields, which resize left unset.
            if (nf == 0) *out++ = Cell();
            for (std::size_t c = 0; c < nf; ++c) *out++ = ReadCell(at, types[c], r, c);
        }
        // ReadMarks and the check for bytes after the end go on from p_.
        p_ = at.p;
        rows_ = n;
    }

    // Handles what the loop's one-byte test did not take: 16 fields or more, a wrong count, a
    // missing byte, or a longer form than needed. A row of 3 values headed dc 00 03 is therefore
    // accepted like one headed 93.
    void ReadRowHeader(std::uint32_t row, std::size_t nf) {
        std::uint32_t n;
        if (p_ != end_ && (*p_ & 0xf0) == 0x90) {
            n = *p_++ & 0x0f;
        } else {
            const Value v = Read();
            if (v.kind != Value::Array) Unexpected(v, {Place::Row, row});
            n = v.n;
        }
        if (n != nf)
            Fail("linha " + std::to_string(row) + " com " + std::to_string(n) + " valores para " +
                 std::to_string(nf) + " campos");
    }

    // Where the rows' loop reads.
    struct Cursor {
        // Only the place moves; the end and the text limit are constant copies, which the compiler
        // can keep in registers across the cell stores.
        const unsigned char* p;
        const unsigned char* const end;
        const std::size_t maxText;
        std::size_t Left() const { return std::size_t(end - p); }
    };

    // The forms the encoder writes for each type are read here; the rest,
    // and every fault, go the general way.
    [[gnu::always_inline]] Cell ReadCell(Cursor& at, FieldType type, std::uint32_t row, std::size_t col) {
        if (at.p == at.end) Fail("truncado");
        const unsigned char b = *at.p;
        // Nil is accepted in a column of any type.
        if (b == 0xc0) {
            ++at.p;
            return Cell();
        }
        switch (type) {
            case FieldType::String: {
                std::uint32_t n;
                // Texts of up to 31 bytes have their length in the low five bits: 0xa5 means 5.
                // Those of up to 255 bytes follow below with a length byte; longer ones go the
                // general way.
                if ((b & 0xe0) == 0xa0) {
                    n = b & 0x1f;
                    ++at.p;
                } else if (b == 0xd9 && at.Left() >= 2) {
                    n = at.p[1];
                    at.p += 2;
                } else {
                    break;
                }
                // Must precede the UTF-8 check and the cell, which both trust n to lie within the
                // packet.
                if (at.Left() < n) Fail("truncado");
                const char* s = reinterpret_cast<const char*>(at.p);
                at.p += n;
                if (n > at.maxText) [[unlikely]] TextTooLong(n, row, col);
                // The packet's later bytes may be read with a text's.
                if (!PacketTextIsUtf8(s, n, reinterpret_cast<const char*>(at.end))) [[unlikely]]
                    NotUtf8(row, col);
                // The cell keeps this pointer into the packet, not a copy; the buffer added at the
                // end of Run keeps it valid.
                return Cell::Text(s, n);
            }
            case FieldType::DateTime:
                // A cut-off number fails this test too, and Read then reports it as truncated.
                if (b == 0xcb && at.Left() >= 9) {
                    const double v = Float64(at.p + 1);
                    at.p += 9;
                    return Cell::DateTime(v);
                }
                break;
            case FieldType::Float:
                if (b == 0xcb && at.Left() >= 9) {
                    const double v = Float64(at.p + 1);
                    at.p += 9;
                    return Cell::Float(v);
                }
                break;
            case FieldType::Integer:
                // Only 0 to 127 are read here. Negative and larger integers take the general way,
                // with the same result type.
                if (b <= 0x7f) {
                    ++at.p;
                    return Cell::Integer(b);
                }
                break;
            case FieldType::Boolean:
                if (b == 0xc2 || b == 0xc3) {
                    ++at.p;
                    return Cell::Boolean(b == 0xc3);
                }
                break;
        }
        // No case moves the cursor before it breaks, so the general way starts again at the
        // value's first byte. A case that advanced first would make it read from the middle of a
        // value.
        p_ = at.p;
        const Cell cell = GeneralCell(row, col);
        at.p = p_;
        return cell;
    }

    [[gnu::always_inline]] Cell TextCell(const char* s, std::uint32_t n, std::uint32_t row, std::size_t col) const {
        // Applies the same two rules as the inline path, length first and UTF-8 second. A change
        // to one must be made in both, or a text would be accepted or refused depending on the
        // header it was written with.
        if (n > maxText_) [[unlikely]] TextTooLong(n, row, col);
        if (!rtl::IsValidUtf8(std::string_view(s, n))) [[unlikely]] NotUtf8(row, col);
        return Cell::Text(s, n);
    }
    [[noreturn, gnu::cold, gnu::noinline]] void TextTooLong(std::uint32_t n, std::uint32_t row, std::size_t col) const {
        CellFail(row, col, "texto de " + std::to_string(n) + " bytes excede o limite de " + std::to_string(maxText_));
    }
    [[noreturn, gnu::cold, gnu::noinline]] void NotUtf8(std::uint32_t row, std::size_t col) const {
        CellFail(row, col, "texto que não é UTF-8 válido");
    }

    // Accepts every form that fits the column, whatever its width. Whole numbers may fill Float
    // and DateTime columns, but beyond 2^53 they can be rounded: 9007199254740993 becomes
    // 9007199254740992. The reverse is refused: 5.0 in an Integer column is an error. WrongType
    // and CellFail do not return, so no case runs into the next.
    Cell GeneralCell(std::uint32_t row, std::size_t col) {
        const FieldType type = types_[col];
        const Value v = Read();
        switch (v.kind) {
            case Value::Nil:
                return Cell();
            case Value::Boolean:
                if (type != FieldType::Boolean) WrongType(row, col, "lógico");
                return Cell::Boolean(v.u != 0);
            case Value::Positive:
                if (type == FieldType::Integer) {
                    // Unsigned values reach twice as far as a cell's integer: 9223372036854775808
                    // would turn negative in the cast, so it is refused.
                    if (v.u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                        CellFail(row, col, "inteiro fora do intervalo");
                    return Cell::Integer(std::int64_t(v.u));
                }
                if (type == FieldType::Float) return Cell::Float(double(v.u));
                if (type == FieldType::DateTime) return Cell::DateTime(double(v.u));
                WrongType(row, col, "inteiro");
            case Value::Negative:
                if (type == FieldType::Integer) return Cell::Integer(v.i);
                if (type == FieldType::Float) return Cell::Float(double(v.i));
                if (type == FieldType::DateTime) return Cell::DateTime(double(v.i));
                WrongType(row, col, "inteiro");
            case Value::Number:
                if (type == FieldType::Float) return Cell::Float(v.f);
                if (type == FieldType::DateTime) return Cell::DateTime(v.f);
                WrongType(row, col, "número");
            case Value::Text:
                if (type != FieldType::String) WrongType(row, col, "texto");
                return TextCell(v.s, v.n, row, col);
            case Value::Array:
            case Value::Map:
                // No cell may hold an array or map, so this fails either way; the depth limit only
                // decides which message is given.
                Enter(kLayoutDepth + 1);
                Fail("valor aninhado inesperado na linha " + std::to_string(row));
            case Value::Binary:
            case Value::Extension:
                break;
        }
        Unexpected(v, {Place::Row, row});
    }

    void ReadMarks() {
        const std::uint32_t n = ReadArray(2, {Place::Item, kMarksItem});
        // Marks belong to rows by position, so there must be exactly one for each row. The match
        // also bounds the reservation below by a count already checked.
        if (n != rows_)
            Fail(std::to_string(n) + " marcas de alteração para " + std::to_string(rows_) +
                 " linhas");
        marks_.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t v = ReadPositive({Place::Mark, i});
            if (v != std::uint64_t(ChangeKind::Deleted))
                Fail("marca de alteração " + std::to_string(v) + " desconhecida");
            marks_.push_back(ChangeKind(v));
        }
    }

    // Needs the fields in the table, so it serves only from ReadRows on. Rows are numbered from
    // zero.
    [[noreturn, gnu::cold, gnu::noinline]] void CellFail(std::uint32_t row, std::size_t col, const std::string& what) const {
        Fail("linha " + std::to_string(row) + ", campo '" + table_.Fields()[col].name + "': " + what);
    }

    [[noreturn, gnu::cold, gnu::noinline]] void WrongType(std::uint32_t row, std::size_t col, const char* got) const {
        CellFail(row, col, "esperado " + std::string(FieldTypeName(types_[col])) + ", veio " + got);
    }

    [[noreturn, gnu::cold, gnu::noinline]] void Unexpected(const Value& v, Place at) const {
        // Same order as Value::Kind, which indexes it.
        static const char* const kNames[] = {"nulo",  "lógico",   "inteiro",  "inteiro negativo",
                                             "número", "texto",   "binário",  "extensão",
                                             "vetor",  "mapa"};
        std::string where;
        switch (at.kind) {
            case Place::Start: where = "no início"; break;
            case Place::Item: where = "no elemento " + std::to_string(at.index); break;
            case Place::Field: where = "na definição do campo " + std::to_string(at.index); break;
            case Place::Row: where = "na linha " + std::to_string(at.index); break;
            case Place::Mark: where = "na marca " + std::to_string(at.index); break;
        }
        // "Extensão" is the only feminine noun in the table, and the adjective has to agree with
        // it.
        const bool feminine = v.kind == Value::Extension;
        Fail(std::string(kNames[v.kind]) + (feminine ? " inesperada " : " inesperado ") + where);
    }

    static std::string Printable(std::string_view v) {
        std::string out;
        for (std::size_t i = 0; i < v.size() && i < 32; ++i)
            out += (v[i] >= 0x20 && v[i] < 0x7f) ? v[i] : '?';
        return out;
    }

    // Must stay declared before maxText_, whose initializer reads it: members are initialized in
    // the order of declaration.
    const DecodeLimits& limits_;
    // A cell holds texts of up to 256 MiB, whatever the limits allow.
    const std::size_t maxText_ = std::min(limits_.maxTextBytes, Cell::kMaxText);
    const bool change_;
    const std::string_view tag_;
    const std::uint32_t items_;
    const rtl::Bytes& packet_;

    // The packet's start, kept for positions in messages. The next byte to read is p_, and end_
    // lies one past the last; p_ never passes it.
    const unsigned char* base_ = nullptr;
    const unsigned char* p_ = nullptr;
    const unsigned char* end_ = nullptr;
    std::vector<FieldType> types_;
    std::size_t rows_ = 0;
    // Without fields until ReadFields replaces it.
    RowTable table_{std::vector<FieldDef>{}};
    std::vector<ChangeKind> marks_;
};

RowTable DecodePacket(const rtl::Bytes& packet, const DecodeLimits& limits) {
    PacketDecoder decoder(packet, limits, false);
    decoder.Run();
    return decoder.TakeTable();
}

// Differs from DecodePacket by the flag, which selects the tag, the item count and the reading of
// the marks.
ChangePacket DecodeChangePacket(const rtl::Bytes& packet, const DecodeLimits& limits) {
    PacketDecoder decoder(packet, limits, true);
    decoder.Run();
    ChangePacket out;
    out.rows = decoder.TakeTable();
    out.kinds = decoder.TakeMarks();
    return out;
}

}  // namespace db
