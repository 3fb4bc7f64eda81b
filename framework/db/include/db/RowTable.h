#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Variant.h"

namespace db {

struct Cell;

enum class FieldType : std::uint8_t { String, DateTime, Float, Integer, Boolean };
const char* FieldTypeName(FieldType type);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // characters, for text fields; 0 elsewhere
    bool operator==(const FieldDef&) const = default;
};

// Row storage shared by client data sets, query results and the packet codec.
// Cells are fixed-size; text lives in buffers the table owns (the decoded
// packet's own bytes, or an arena for text set afterwards), so loading a
// packet allocates nothing per field.
class RowTable {
public:
    RowTable();
    explicit RowTable(std::vector<FieldDef> fields);
    RowTable(RowTable&&) noexcept;
    RowTable& operator=(RowTable&&) noexcept;
    RowTable(const RowTable&);
    RowTable& operator=(const RowTable&);
    ~RowTable();

    const std::vector<FieldDef>& Fields() const { return fields_; }
    std::size_t FieldCount() const { return fields_.size(); }
    int FieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent
    std::size_t RowCount() const;

    void Reserve(std::size_t rows);
    std::size_t AppendRow();  // a row of nulls; returns its index
    // Appends a copy of `row` of a table with the same fields; returns its index.
    std::size_t AppendRowFrom(const RowTable& source, std::size_t row);
    // The same copy placed at index `at` (0 to RowCount()) of this table.
    void InsertRowFrom(const RowTable& source, std::size_t row, std::size_t at);
    void RemoveRow(std::size_t row);
    // Reorders the rows: row i becomes the row that was at order[i].
    void Permute(const std::vector<std::size_t>& order);
    void Clear();             // keeps the fields

    void SetNull(std::size_t row, std::size_t col);
    void SetText(std::size_t row, std::size_t col, std::string_view value);  // copies
    void SetFloat(std::size_t row, std::size_t col, double value);
    void SetInteger(std::size_t row, std::size_t col, std::int64_t value);
    void SetBoolean(std::size_t row, std::size_t col, bool value);
    void SetDateTime(std::size_t row, std::size_t col, rtl::TDateTime value);
    void SetValue(std::size_t row, std::size_t col, const rtl::Variant& value);

    bool IsNull(std::size_t row, std::size_t col) const;
    // Typed reads convert where it makes sense (a number read as text gives
    // its decimal form, a null gives the empty text / 0 / false).
    std::string_view Text(std::size_t row, std::size_t col) const;
    std::string AsString(std::size_t row, std::size_t col) const;
    double Float(std::size_t row, std::size_t col) const;
    std::int64_t Integer(std::size_t row, std::size_t col) const;
    bool Boolean(std::size_t row, std::size_t col) const;
    rtl::TDateTime DateTime(std::size_t row, std::size_t col) const;
    rtl::Variant Value(std::size_t row, std::size_t col) const;

    // Bytes held for the table: cells, row index and text buffers.
    std::size_t MemoryUsage() const;

    struct Impl;  // storage details live in the implementation

private:
    Impl& EnsureImpl();
    void CheckCell(std::size_t row, std::size_t col) const;  // throws rtl::Exception
    const Cell& CellAt(std::size_t row, std::size_t col) const;

    std::vector<FieldDef> fields_;
    std::unique_ptr<Impl> impl_;
    friend class PacketDecoder;
    friend class PacketEncoder;
};

}  // namespace db
