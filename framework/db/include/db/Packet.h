#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/RowTable.h"
#include "rtl/Variant.h"

namespace db {

// Limits on decoding packets that come from the network. Anything beyond
// them is refused with rtl::EDecodeError before memory is reserved for it.
struct DecodeLimits {
    std::size_t maxBytes = 512u << 20;     // whole packet
    std::size_t maxFields = 1024;
    std::size_t maxRows = 20'000'000;
    std::size_t maxTextBytes = 16u << 20;  // one text cell
    std::size_t maxNameBytes = 256;        // one field name
    std::size_t maxDepth = 8;              // nested arrays and maps
};

// Data packet: field definitions and rows, the whole content of a data set.
rtl::Bytes EncodePacket(const RowTable& table);
RowTable DecodePacket(const rtl::Bytes& packet, const DecodeLimits& limits = {});

// Change packet: the pending changes of a client data set. Each row carries its
// field values as loaded and a mark saying what happened to it.
enum class ChangeKind : std::uint8_t { Deleted = 1 };
struct ChangePacket {
    RowTable rows;
    std::vector<ChangeKind> kinds;  // one per row
};
rtl::Bytes EncodeChangePacket(const ChangePacket& changes);
ChangePacket DecodeChangePacket(const rtl::Bytes& packet, const DecodeLimits& limits = {});

// Writes a data packet row by row without building a RowTable first: the
// application server streams query results through it. Cells are written in
// field order; each row must get exactly one value per field.
class PacketWriter {
public:
    explicit PacketWriter(std::vector<FieldDef> fields);
    ~PacketWriter();
    PacketWriter(const PacketWriter&) = delete;
    PacketWriter& operator=(const PacketWriter&) = delete;

    void Null();
    void Text(std::string_view value);
    void Float(double value);
    void Integer(std::int64_t value);
    void Boolean(bool value);
    void DateTime(rtl::TDateTime value);
    void Value(const rtl::Variant& value);

    // Puts the last order.size() rows in another order: row i among them
    // becomes the one that was at order[i]. For rows whose place is known
    // only once later rows are read. Throws rtl::Exception for a row not
    // complete or an order that is not a permutation.
    void ReorderLastRows(const std::vector<std::size_t>& order);

    // A cell of a complete row written so far (rows counted from the first,
    // as they now stand): its encoded bytes, or a text cell's text (a null
    // reads as the empty text). For ordering rows just written without
    // keeping copies of their values; valid until the next value is written.
    // Throws rtl::Exception for a row or field not written, or WrittenText
    // of a value that is not text.
    std::string_view WrittenBytes(std::size_t row, std::size_t col) const;
    std::string_view WrittenText(std::size_t row, std::size_t col) const;

    std::size_t RowCount() const;
    rtl::Bytes Finish();  // throws rtl::Exception when the last row is incomplete

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace db
