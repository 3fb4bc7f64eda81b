/*
 * Keeps typed rows in memory and converts values on the way in and out. Cells lie in one flat
 * array, and an order list maps each row number to its slot there, so inserting or removing a row
 * moves slot numbers, not cells. Setters check the position, then Store fits a value to its
 * column; typed getters fetch through CellAt and convert or throw. A default-made or moved-from
 * table has no storage object: RowCount is then 0, so CheckCell throws before the object is
 * touched, and AppendRow creates it.
 */
#include "db/RowTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <QString>

#include "RowTableImpl.h"
#include "rtl/Exceptions.h"

namespace db {

const char* FieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::String: return "texto";
        case FieldType::DateTime: return "data/hora";
        case FieldType::Float: return "número";
        case FieldType::Integer: return "inteiro";
        case FieldType::Boolean: return "lógico";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new type lacks a name.
    return "?";
}

const char* CellKindName(CellKind kind) {
    switch (kind) {
        case CellKind::Null: return "nulo";
        case CellKind::Text: return "texto";
        case CellKind::Float: return "número";
        case CellKind::Integer: return "inteiro";
        case CellKind::Boolean: return "lógico";
        case CellKind::DateTime: return "data/hora";
    }
    return "?";
}

// The rule shared by Store and the packet writer, whose per-column masks are built from it, so a
// change here alters both. A true result can still mean a conversion: an integer fits a float
// column, but Store turns it into a double first.
bool CellFitsColumn(CellKind kind, FieldType type) {
    if (kind == CellKind::Null) return true;
    switch (type) {
        case FieldType::String: return kind == CellKind::Text;
        case FieldType::Float: return kind == CellKind::Float || kind == CellKind::Integer;
        case FieldType::DateTime:
            return kind == CellKind::DateTime || kind == CellKind::Float ||
                   kind == CellKind::Integer;
        case FieldType::Integer: return kind == CellKind::Integer;
        case FieldType::Boolean: return kind == CellKind::Boolean;
    }
    return false;
}

namespace {

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double, with a point whatever the locale: 0.1 gives "0.1". That form is far shorter than 64
// characters, so the result code needs no check.
std::string FloatText(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Text of a value of any kind, for AsString, for error messages and for Store when a text column
// is given something else. A null gives an empty text, so the result alone does not tell it from
// an empty one.
std::string CellText(const Cell& c) {
    switch (c.Kind()) {
        case CellKind::Null: return {};
        case CellKind::Text: return std::string(c.View());
        case CellKind::Float: return FloatText(c.u.f);
        case CellKind::Integer: return std::to_string(c.u.i);
        case CellKind::Boolean: return c.u.i ? "Verdadeiro" : "Falso";
        case CellKind::DateTime: return rtl::TDateTime(c.u.f).ToString();
    }
    return {};
}

[[noreturn]] void NotConvertible(const Cell& c, const char* wanted) {
    throw rtl::Exception("Valor '" + CellText(c) + "' (" + CellKindName(c.Kind()) +
                         ") não pode ser lido como " + wanted + ".");
}

// The whole text must be a number: "1.5" gives 1.5, while "1,5" stops at the comma and is refused.
// An empty text, a leading space and a value out of a double's range are refused too.
double ParseNumber(const Cell& c) {
    auto text = c.View();
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) NotConvertible(c, "número");
    return v;
}

}  // namespace

RowTable::RowTable(std::vector<FieldDef> fields)
    : fields_(std::move(fields)), impl_(std::make_unique<Impl>()) {
    // Counts fields_, not the parameter, which has been moved from by now. Impl::Row multiplies
    // slots by this number, so it must stay equal to fields_.size().
    impl_->fieldCount = fields_.size();
}

RowTable::RowTable() = default;
RowTable::RowTable(RowTable&&) noexcept = default;
RowTable& RowTable::operator=(RowTable&&) noexcept = default;
RowTable::~RowTable() = default;

// Cells are copied as they are, so text cells in the copy point at the same bytes as the source's.
// Sharing the packet buffers and the arena's chunks keeps those bytes alive even if the source
// goes first.
RowTable::RowTable(const RowTable& other) : fields_(other.fields_) {
    if (!other.impl_) return;
    impl_ = std::make_unique<Impl>();
    impl_->cells = other.impl_->cells;
    impl_->order = other.impl_->order;
    impl_->buffers = other.impl_->buffers;
    impl_->arena = other.impl_->arena.ShareReadOnly();
    impl_->fieldCount = other.impl_->fieldCount;
}

RowTable& RowTable::operator=(const RowTable& other) {
    if (this != &other) {
        // The copy is finished before this table changes, so a failed allocation leaves the old
        // contents in place.
        RowTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

namespace {
bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

// Two ASCII names are compared byte by byte without building a QString, so different lengths
// settle it at once. If either has an accented letter, Qt compares both by Unicode case: "Código"
// equals "CÓDIGO".
bool SameFieldName(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (Upper(a[i]) != Upper(b[i])) return false;
        return true;
    }
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Searches in column order, so the first of several equal names wins; -1 means there is none.
int RowTable::FieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (SameFieldName(fields_[i].name, name)) return int(i);
    return -1;
}

std::size_t RowTable::RowCount() const { return impl_ ? impl_->order.size() : 0; }

RowTable::Impl& RowTable::EnsureImpl() {
    if (!impl_) {
        impl_ = std::make_unique<Impl>();
        impl_->fieldCount = fields_.size();
    }
    return *impl_;
}

void RowTable::Reserve(std::size_t rows) {
    auto& im = EnsureImpl();
    im.order.reserve(rows);
    im.cells.reserve(rows * fields_.size());
}

// Adds a row of nulls at the end and returns its row number, which may differ from its slot.
std::size_t RowTable::AppendRow() {
    auto& im = EnsureImpl();
    // Counted from the cells, not from the order list, because removed rows keep their slots. With
    // 4 fields and 12 cells the new slot is 3, even if one of the three rows was removed; using
    // the row count would give slot 2, already in use.
    const std::size_t slot = im.cells.size() / (fields_.empty() ? 1 : fields_.size());
    if (slot >= std::numeric_limits<std::uint32_t>::max())
        throw rtl::Exception("Tabela cheia: linhas demais.");
    // The null cell is passed explicitly because CellAllocator leaves cells made without a value
    // unset.
    im.cells.resize(im.cells.size() + fields_.size(), Cell());
    if (fields_.empty()) im.cells.push_back(Cell());  // keeps slots distinct without fields
    im.order.push_back(std::uint32_t(slot));
    return im.order.size() - 1;
}

// Only the number of fields is compared: the caller must see that the column types match, since
// cells keep their kinds and do not go through Store.
std::size_t RowTable::AppendRowFrom(const RowTable& source, std::size_t row) {
    if (source.FieldCount() != FieldCount())
        throw rtl::Exception("Linha copiada de uma tabela com outros campos.");
    if (row >= source.RowCount())
        throw rtl::Exception("Linha " + std::to_string(row) + " inexistente.");
    const std::size_t at = AppendRow();
    auto& im = *impl_;
    // Both pointers are taken after AppendRow, which may move the cells; this matters when the
    // source is this same table.
    const Cell* from = source.impl_->Row(row);
    Cell* to = im.Row(at);
    for (std::size_t c = 0; c < fields_.size(); ++c) {
        if (from[c].Kind() == CellKind::Text) {
            // The text is copied into this table's arena, because nothing here keeps the source's
            // buffers alive.
            auto stored = im.arena.Store(from[c].View());
            to[c] = Cell::Text(stored.data(), std::uint32_t(stored.size()));
        } else {
            to[c] = from[c];
        }
    }
    return at;
}

void RowTable::InsertRowFrom(const RowTable& source, std::size_t row, std::size_t at) {
    if (at > RowCount()) throw rtl::Exception("Posição " + std::to_string(at) + " inexistente.");
    const std::size_t appended = AppendRowFrom(source, row);
    auto& order = impl_->order;
    // Moves the new last entry to its place and shifts the later ones by one. Inserting at 1 in
    // slots 0, 1, 2 appends 3 and gives 0, 3, 1, 2.
    std::rotate(order.begin() + std::ptrdiff_t(at), order.begin() + std::ptrdiff_t(appended), order.end());
}

// Only the order entry goes. The row's cells and texts keep their memory until Clear, and later
// rows move down one number.
void RowTable::RemoveRow(std::size_t row) {
    if (row >= RowCount()) throw rtl::Exception("Linha " + std::to_string(row) + " inexistente.");
    impl_->order.erase(impl_->order.begin() + std::ptrdiff_t(row));
}

// Fields stay, so rows can be added again. Text views obtained earlier must not be used after
// this, since the table lets go of the bytes behind them.
void RowTable::Clear() {
    if (!impl_) return;
    impl_->cells.clear();
    impl_->cells.shrink_to_fit();
    impl_->order.clear();
    impl_->order.shrink_to_fit();
    impl_->buffers.clear();
    impl_->arena.Clear();
}

void RowTable::CheckCell(std::size_t row, std::size_t col) const {
    if (row >= RowCount()) throw rtl::Exception("Linha " + std::to_string(row) + " inexistente.");
    if (col >= fields_.size())
        throw rtl::Exception("Coluna " + std::to_string(col) + " inexistente.");
}

namespace {
// Fits a value to its column and writes it, or throws and leaves the cell as it was. The caller
// has already checked row and column, and a text cell must already point into memory the table
// keeps.
void Store(RowTable::Impl& im, const std::vector<FieldDef>& fields, std::size_t row,
           std::size_t col, Cell cell) {
    const FieldDef& def = fields[col];
    if (!CellFitsColumn(cell.Kind(), def.type)) {
        // Text columns take any value as its text; whole floats fit integer columns.
        if (def.type == FieldType::String) {
            auto stored = im.arena.Store(CellText(cell));
            cell = Cell::Text(stored.data(), std::uint32_t(stored.size()));
        } else if (def.type == FieldType::Integer && cell.Kind() == CellKind::Float &&
                   std::trunc(cell.u.f) == cell.u.f && std::fabs(cell.u.f) < 9.2e18) {
            cell = Cell::Integer(std::int64_t(cell.u.f));
        } else {
            throw rtl::Exception("Campo '" + def.name + "' (" + FieldTypeName(def.type) +
                                 ") não aceita o valor '" + CellText(cell) + "' (" +
                                 CellKindName(cell.Kind()) + ").");
        }
    } else if (def.type == FieldType::Float && cell.Kind() == CellKind::Integer) {
        // The payload is a union, so the integer has to become a real double: a float cell holding
        // integer bits would read as another number.
        cell = Cell::Float(double(cell.u.i));
    } else if (def.type == FieldType::DateTime && cell.Kind() != CellKind::Null) {
        // An integer's payload is read as i and the other kinds' as f, so 45000 and 45000.0 end up
        // as the same date-time cell.
        cell = Cell::DateTime(cell.Kind() == CellKind::Integer ? double(cell.u.i) : cell.u.f);
    }
    im.Row(row)[col] = cell;
}
}  // namespace

void RowTable::SetNull(std::size_t row, std::size_t col) {
    CheckCell(row, col);
    // Null fits every column type, so Store is not needed.
    impl_->Row(row)[col] = Cell();
}

void RowTable::SetText(std::size_t row, std::size_t col, std::string_view value) {
    CheckCell(row, col);
    // Checked before the size is narrowed to 32 bits and packed beside the kind, which leaves 28
    // bits for the length.
    if (value.size() > Cell::kMaxText)
        throw rtl::Exception("Texto longo demais.");
    auto stored = impl_->arena.Store(value);
    Store(*impl_, fields_, row, col, Cell::Text(stored.data(), std::uint32_t(stored.size())));
}

void RowTable::SetFloat(std::size_t row, std::size_t col, double value) {
    CheckCell(row, col);
    Store(*impl_, fields_, row, col, Cell::Float(value));
}

void RowTable::SetInteger(std::size_t row, std::size_t col, std::int64_t value) {
    CheckCell(row, col);
    Store(*impl_, fields_, row, col, Cell::Integer(value));
}

void RowTable::SetBoolean(std::size_t row, std::size_t col, bool value) {
    CheckCell(row, col);
    Store(*impl_, fields_, row, col, Cell::Boolean(value));
}

void RowTable::SetDateTime(std::size_t row, std::size_t col, rtl::TDateTime value) {
    CheckCell(row, col);
    Store(*impl_, fields_, row, col, Cell::DateTime(value.Value()));
}

void RowTable::SetValue(std::size_t row, std::size_t col, const rtl::Variant& value) {
    using K = rtl::Variant::Kind;
    switch (value.GetKind()) {
        case K::Null: return SetNull(row, col);
        case K::Boolean: return SetBoolean(row, col, value.AsBoolean());
        case K::Integer: return SetInteger(row, col, value.AsInteger());
        case K::Float: return SetFloat(row, col, value.AsFloat());
        case K::DateTime: return SetDateTime(row, col, value.AsDateTime());
        case K::Text: return SetText(row, col, value.AsText());
        case K::Array:
        case K::Binary:
            // The column has not been checked on this path, hence at(), which throws
            // std::out_of_range for a bad one.
            throw rtl::Exception(std::string("Campo '") + fields_.at(col).name +
                                 "' não aceita um valor do tipo " +
                                 rtl::Variant::KindName(value.GetKind()) + ".");
    }
}

const Cell& RowTable::CellAt(std::size_t row, std::size_t col) const {
    CheckCell(row, col);
    return impl_->Row(row)[col];
}

bool RowTable::IsNull(std::size_t row, std::size_t col) const {
    return CellAt(row, col).Kind() == CellKind::Null;
}

// Does not convert: a null or a number gives an empty view. AsString gives the text of any kind.
std::string_view RowTable::Text(std::size_t row, std::size_t col) const {
    return CellAt(row, col).View();
}

std::string RowTable::AsString(std::size_t row, std::size_t col) const {
    return CellText(CellAt(row, col));
}

double RowTable::Float(std::size_t row, std::size_t col) const {
    const Cell& c = CellAt(row, col);
    switch (c.Kind()) {
        case CellKind::Null: return 0;
        case CellKind::Float:
        case CellKind::DateTime: return c.u.f;
        case CellKind::Integer:
        case CellKind::Boolean: return double(c.u.i);
        case CellKind::Text: return ParseNumber(c);
    }
    return 0;
}

// Floats are rounded, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Texts must be whole
// integers, so "2.5" is refused although a float cell of 2.5 is not.
std::int64_t RowTable::Integer(std::size_t row, std::size_t col) const {
    const Cell& c = CellAt(row, col);
    switch (c.Kind()) {
        case CellKind::Null: return 0;
        case CellKind::Integer:
        case CellKind::Boolean: return c.u.i;
        case CellKind::Float:
        case CellKind::DateTime:
            // llround has no defined result for NaN, infinity or values beyond 64 bits, so these
            // are refused first.
            if (!std::isfinite(c.u.f) || std::fabs(c.u.f) >= 9.2e18) NotConvertible(c, "inteiro");
            return std::int64_t(std::llround(c.u.f));
        case CellKind::Text: {
            auto text = c.View();
            std::int64_t v = 0;
            auto res = std::from_chars(text.data(), text.data() + text.size(), v);
            if (res.ec != std::errc() || res.ptr != text.data() + text.size())
                NotConvertible(c, "inteiro");
            return v;
        }
    }
    return 0;
}

bool RowTable::Boolean(std::size_t row, std::size_t col) const {
    const Cell& c = CellAt(row, col);
    switch (c.Kind()) {
        case CellKind::Null: return false;
        case CellKind::Integer:
        case CellKind::Boolean: return c.u.i != 0;
        case CellKind::Float:
        case CellKind::DateTime: return c.u.f != 0;
        // No text is read as a boolean, not even the "Verdadeiro" that CellText writes.
        // NotConvertible never returns, so no break is needed.
        case CellKind::Text: NotConvertible(c, "lógico");
    }
    return false;
}

rtl::TDateTime RowTable::DateTime(std::size_t row, std::size_t col) const {
    const Cell& c = CellAt(row, col);
    switch (c.Kind()) {
        case CellKind::Null: return rtl::TDateTime();
        case CellKind::Float:
        case CellKind::DateTime: return rtl::TDateTime(c.u.f);
        case CellKind::Integer: return rtl::TDateTime(double(c.u.i));
        // Unlike Float and Integer, this refuses booleans, and texts are not parsed as dates.
        case CellKind::Boolean:
        case CellKind::Text: NotConvertible(c, "data/hora");
    }
    return rtl::TDateTime();
}

// Keeps the cell's own kind, so a null comes back as an empty Variant and not as the 0 or false of
// the typed getters.
rtl::Variant RowTable::Value(std::size_t row, std::size_t col) const {
    const Cell& c = CellAt(row, col);
    switch (c.Kind()) {
        case CellKind::Null: return {};
        case CellKind::Text: return rtl::Variant(std::string(c.View()));
        case CellKind::Float: return rtl::Variant(c.u.f);
        case CellKind::Integer: return rtl::Variant(c.u.i);
        case CellKind::Boolean: return rtl::Variant(c.u.i != 0);
        case CellKind::DateTime: return rtl::Variant(rtl::TDateTime(c.u.f));
    }
    return {};
}

// Counts reserved capacity, not just what rows use. Packet buffers shared between copies count in
// full in each, so adding up several tables can exceed the real total.
std::size_t RowTable::MemoryUsage() const {
    if (!impl_) return sizeof(RowTable);
    std::size_t total = sizeof(RowTable) + sizeof(Impl);
    total += impl_->cells.capacity() * sizeof(Cell);
    total += impl_->order.capacity() * sizeof(std::uint32_t);
    for (const auto& b : impl_->buffers) total += b.bytes;
    total += impl_->arena.Bytes();
    return total;
}

}  // namespace db
