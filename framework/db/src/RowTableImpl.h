#pragma once
// Storage of a RowTable, shared by the table and the packet codec.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/RowTable.h"

namespace db {

enum class CellKind : std::uint8_t { Null, Text, Float, Integer, Boolean, DateTime };

// One value, 12 bytes: a loaded list's cells take less room than its packet.
// Text points into a buffer the table keeps alive. Packed to four bytes, so
// the payload may sit unaligned; it is only read and written by value.
// Trivial: `Cell()` is the null cell (all zero), and storage made for the
// decoder to fill is left as it is (CellStorage).
#pragma pack(push, 4)
struct Cell {
    union {
        double f;
        std::int64_t i;
        const char* s;
    } u;

    // The longest text a cell holds: its length shares a word with the kind.
    static constexpr std::size_t kMaxText = (std::size_t(1) << 28) - 1;

    CellKind Kind() const { return CellKind(meta_ & 0xf); }

    static Cell Text(const char* data, std::uint32_t size) {
        Cell c{};
        c.u.s = data;
        c.meta_ = (size << 4) | std::uint32_t(CellKind::Text);
        return c;
    }
    static Cell Float(double v) {
        Cell c = OfKind(CellKind::Float);
        c.u.f = v;
        return c;
    }
    static Cell DateTime(double v) {
        Cell c = OfKind(CellKind::DateTime);
        c.u.f = v;
        return c;
    }
    static Cell Integer(std::int64_t v) {
        Cell c = OfKind(CellKind::Integer);
        c.u.i = v;
        return c;
    }
    static Cell Boolean(bool v) {
        Cell c = OfKind(CellKind::Boolean);
        c.u.i = v ? 1 : 0;
        return c;
    }
    std::string_view View() const {
        return Kind() == CellKind::Text ? std::string_view(u.s, meta_ >> 4) : std::string_view();
    }

private:
    static Cell OfKind(CellKind kind) {
        Cell c{};
        c.meta_ = std::uint32_t(kind);
        return c;
    }
    std::uint32_t meta_;  // text length << 4 | kind; 0 is a null
};
#pragma pack(pop)
static_assert(sizeof(Cell) == 12);
static_assert(std::is_trivially_default_constructible_v<Cell> && std::uint32_t(CellKind::Null) == 0);

// Cells made without a value are left unset, to be filled one by one (the
// decoder); everywhere else a value is given, the null cell `Cell()`.
template <class T>
struct CellAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CellAllocator<U>;
    };
    CellAllocator() = default;
    template <class U>
    CellAllocator(const CellAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using CellStorage = std::vector<Cell, CellAllocator<Cell>>;

// Append-only text store for values set after loading. Chunks are shared
// between copies of a table; only the table that made a chunk writes into it,
// and only past the bytes already handed out.
class TextArena {
public:
    std::string_view Store(std::string_view text);
    std::size_t Bytes() const;
    void Clear();
    // A copy shares every chunk but never writes into them.
    TextArena ShareReadOnly() const;

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
    };
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::size_t used_ = 0;     // bytes used in the writable chunk
    bool writable_ = false;    // whether chunks_.back() is ours to write
};

// A packet whose bytes cells view: the block that holds them, kept alive,
// and how many bytes the packet has.
struct KeptPacket {
    std::shared_ptr<const void> owner;
    std::size_t bytes = 0;
};

struct RowTable::Impl {
    CellStorage cells;                 // fieldCount cells per row slot, in loading order
    std::vector<std::uint32_t> order;  // slot of each row in the table's current order
    std::vector<KeptPacket> buffers;
    TextArena arena;

    std::size_t fieldCount = 0;
    Cell* Row(std::size_t row) { return cells.data() + std::size_t(order[row]) * fieldCount; }
    const Cell* Row(std::size_t row) const {
        return cells.data() + std::size_t(order[row]) * fieldCount;
    }
};

// Whether a value of `kind` may be stored in a column of `type`.
bool CellFitsColumn(CellKind kind, FieldType type);
const char* CellKindName(CellKind kind);
// Field names compare without case.
bool SameFieldName(std::string_view a, std::string_view b);

}  // namespace db
