// Decodes packets straight into row cells with a SAX-style msgpack parse:
// no msgpack::object tree, no allocation per value, text cells viewing the
// packet's own bytes. Every count is checked before anything is reserved.
#include <algorithm>
#include <array>
#include <limits>

#include <QString>
#include <msgpack.hpp>

#include "PacketFormat.h"
#include "RowTableImpl.h"
#include "db/Packet.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace db {

namespace {

// What decoding may take beyond four times the packet's size.
constexpr std::size_t kFixedBudget = 1u << 20;

constexpr std::size_t kTagItem = 0, kVersionItem = 1, kFieldsItem = 2, kRowsItem = 3,
                      kMarksItem = 4;

[[noreturn]] void Fail(const std::string& what) {
    throw rtl::EDecodeError("Pacote inválido: " + what + ".");
}

}  // namespace

class PacketDecoder {
public:
    PacketDecoder(const rtl::Bytes& packet, const DecodeLimits& limits, bool change)
        : limits_(limits),
          change_(change),
          tag_(change ? packet::kChangeTag : packet::kDataTag),
          items_(change ? packet::kChangeItems : packet::kDataItems),
          size_(packet.Size()) {
        if (size_ == 0) Fail("vazio");
        if (size_ > limits.maxBytes)
            Fail("tamanho de " + std::to_string(size_) + " bytes excede o limite de " +
                 std::to_string(limits.maxBytes));
    }

    void Run(const rtl::Bytes& packet) {
        const std::string_view bytes = packet.View();
        base_ = bytes.data();
        std::size_t off = 0;
        if (!msgpack::parse(bytes.data(), bytes.size(), off, *this)) Fail("estrutura ilegível");
        if (off != bytes.size())
            Fail(std::to_string(bytes.size() - off) + " bytes a mais depois do fim");
        if (!tagSeen_) Fail("sem identificação");
        table_.impl_->buffers.push_back({packet.Shared(), packet.Size()});
    }

    RowTable TakeTable() { return std::move(table_); }
    std::vector<ChangeKind> TakeMarks() { return std::move(marks_); }

    // --- msgpack visitor ---------------------------------------------------
    bool visit_nil() {
        if (InCell()) PushCell(Cell());
        else Unexpected("nulo");
        return true;
    }
    bool visit_boolean(bool v) {
        if (InCell()) {
            CheckCellType(FieldType::Boolean, "lógico");
            PushCell(Cell::Boolean(v));
        } else {
            Unexpected("lógico");
        }
        return true;
    }
    bool visit_positive_integer(std::uint64_t v) {
        if (InCell()) {
            const FieldType t = ColumnType();
            if (t == FieldType::Integer) {
                if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                    CellFail("inteiro fora do intervalo");
                PushCell(Cell::Integer(std::int64_t(v)));
            } else if (t == FieldType::Float) {
                PushCell(Cell::Float(double(v)));
            } else if (t == FieldType::DateTime) {
                PushCell(Cell::DateTime(double(v)));
            } else {
                CellFail("esperado " + std::string(FieldTypeName(t)) + ", veio inteiro");
            }
        } else {
            HeaderNumber(v);
        }
        return true;
    }
    bool visit_negative_integer(std::int64_t v) {
        if (InCell()) {
            const FieldType t = ColumnType();
            if (t == FieldType::Integer) PushCell(Cell::Integer(v));
            else if (t == FieldType::Float) PushCell(Cell::Float(double(v)));
            else if (t == FieldType::DateTime) PushCell(Cell::DateTime(double(v)));
            else CellFail("esperado " + std::string(FieldTypeName(t)) + ", veio inteiro");
        } else {
            Unexpected("inteiro negativo");
        }
        return true;
    }
    bool visit_float32(float v) { return visit_float64(double(v)); }
    bool visit_float64(double v) {
        if (InCell()) {
            const FieldType t = ColumnType();
            if (t == FieldType::Float) PushCell(Cell::Float(v));
            else if (t == FieldType::DateTime) PushCell(Cell::DateTime(v));
            else CellFail("esperado " + std::string(FieldTypeName(t)) + ", veio número");
        } else {
            Unexpected("número");
        }
        return true;
    }
    bool visit_str(const char* v, std::uint32_t size) {
        if (InCell()) {
            CheckCellType(FieldType::String, "texto");
            if (size > limits_.maxTextBytes)
                CellFail("texto de " + std::to_string(size) + " bytes excede o limite de " +
                         std::to_string(limits_.maxTextBytes));
            if (!rtl::IsValidUtf8(std::string_view(v, size))) CellFail("texto que não é UTF-8 válido");
            PushCell(Cell::Text(v, size));
        } else if (depth_ == 1 && idx_[1] == kTagItem) {
            Consumed(v, size);
            if (std::string_view(v, size) != tag_)
                Fail("identificação '" + Printable(v, size) + "' em vez de '" + std::string(tag_) +
                     "'");
            tagSeen_ = true;
        } else if (depth_ == 3 && idx_[1] == kFieldsItem && idx_[3] == 0) {
            if (size == 0) Fail("campo " + std::to_string(idx_[2]) + " sem nome");
            if (size > limits_.maxNameBytes)
                Fail("nome do campo " + std::to_string(idx_[2]) + " excede " +
                     std::to_string(limits_.maxNameBytes) + " bytes");
            if (!rtl::IsValidUtf8(std::string_view(v, size)))
                Fail("nome do campo " + std::to_string(idx_[2]) + " não é UTF-8 válido");
            defs_.back().name.assign(v, size);
            Consumed(v, size);
        } else {
            Unexpected("texto");
        }
        return true;
    }
    bool visit_bin(const char*, std::uint32_t) {
        Unexpected("binário");
        return false;
    }
    bool visit_ext(const char*, std::uint32_t) {
        Unexpected("extensão", true);
        return false;
    }
    bool start_array(std::uint32_t n) {
        Enter();
        if (depth_ == 1) {
            if (n != items_)
                Fail("esperados " + std::to_string(items_) + " elementos, vieram " +
                     std::to_string(n));
        } else if (depth_ == 2 && idx_[1] == kFieldsItem) {
            if (!versionSeen_) Fail("sem versão");
            if (n > limits_.maxFields)
                Fail(std::to_string(n) + " campos excedem o limite de " +
                     std::to_string(limits_.maxFields));
            // A field definition takes at least four bytes.
            if (std::size_t(n) * 4 > Remaining()) Fail("truncado (lista de campos)");
            defs_.reserve(n);
        } else if (depth_ == 2 && idx_[1] == kRowsItem) {
            const std::size_t nf = defs_.size();
            if (n > limits_.maxRows)
                Fail(std::to_string(n) + " linhas excedem o limite de " +
                     std::to_string(limits_.maxRows));
            // Each row takes at least its header byte and one byte per value.
            if (std::size_t(n) * (1 + nf) > Remaining()) Fail("truncado (linhas)");
            // A cell takes 16 bytes whatever its value's size: rows of 1-byte
            // values would cost sixteen times the packet. Decoding never takes
            // more than four times the packet's size, plus room for small packets.
            const std::size_t cost = std::size_t(n) * (nf * sizeof(Cell) + sizeof(std::uint32_t));
            if (cost > 4 * size_ + kFixedBudget)
                Fail(std::to_string(n) + " linhas de " + std::to_string(nf) +
                     " campos ocupariam memória demais para um pacote de " + std::to_string(size_) + " bytes");
            table_.Reserve(n);
            rows_ = n;
        } else if (depth_ == 2 && idx_[1] == kMarksItem && change_) {
            if (n != rows_)
                Fail(std::to_string(n) + " marcas de alteração para " + std::to_string(rows_) +
                     " linhas");
            marks_.reserve(n);
        } else if (depth_ == 3 && idx_[1] == kFieldsItem) {
            if (n != packet::kFieldItems)
                Fail("definição do campo " + std::to_string(idx_[2]) + " com " +
                     std::to_string(n) + " elementos");
            defs_.emplace_back();
        } else if (depth_ == 3 && idx_[1] == kRowsItem) {
            if (n != defs_.size())
                Fail("linha " + std::to_string(idx_[2]) + " com " + std::to_string(n) +
                     " valores para " + std::to_string(defs_.size()) + " campos");
            auto& im = *table_.impl_;
            im.order.push_back(std::uint32_t(im.cells.size() / (defs_.empty() ? 1 : defs_.size())));
            if (defs_.empty()) im.cells.emplace_back();
        } else {
            Unexpected("vetor");
        }
        return true;
    }
    bool start_array_item() { return true; }
    bool end_array_item() {
        ++idx_[depth_];
        return true;
    }
    bool end_array() {
        if (depth_ == 2 && idx_[1] == kFieldsItem) FinishFields();
        --depth_;
        return true;
    }
    bool start_map(std::uint32_t) {
        Enter();
        Unexpected("mapa");
        return false;
    }
    bool start_map_key() { return true; }
    bool end_map_key() { return true; }
    bool start_map_value() { return true; }
    bool end_map_value() { return true; }
    bool end_map() { return true; }
    void parse_error(std::size_t, std::size_t at) {
        Fail("byte inválido na posição " + std::to_string(at));
    }
    void insufficient_bytes(std::size_t, std::size_t) { Fail("truncado"); }
    bool referenced() const { return false; }
    void set_referenced(bool) {}

private:
    static constexpr std::size_t kMaxStructuralDepth = 3;

    void Enter() {
        if (depth_ + 1 > limits_.maxDepth || depth_ + 1 > kMaxStructuralDepth) {
            if (depth_ + 1 > limits_.maxDepth) Fail("aninhamento acima de " + std::to_string(limits_.maxDepth) + " níveis");
            Unexpected("valor aninhado");
        }
        ++depth_;
        idx_[depth_] = 0;
    }

    // Texts outside the rows show how far the parse has come at least.
    void Consumed(const char* v, std::uint32_t size) {
        consumed_ = std::max(consumed_, std::size_t(v - base_) + size);
    }
    std::size_t Remaining() const { return size_ - consumed_; }

    bool InCell() const { return depth_ == 3 && idx_[1] == kRowsItem; }
    FieldType ColumnType() const { return defs_[idx_[3]].type; }

    void CheckCellType(FieldType wanted, const char* got) {
        if (ColumnType() != wanted)
            CellFail("esperado " + std::string(FieldTypeName(ColumnType())) + ", veio " + got);
    }

    void PushCell(const Cell& cell) { table_.impl_->cells.push_back(cell); }

    [[noreturn]] void CellFail(const std::string& what) {
        Fail("linha " + std::to_string(idx_[2]) + ", campo '" + defs_[idx_[3]].name + "': " + what);
    }

    void HeaderNumber(std::uint64_t v) {
        if (depth_ == 1 && idx_[1] == kVersionItem) {
            if (!tagSeen_) Fail("sem identificação");
            if (v != packet::kVersion) Fail("versão " + std::to_string(v) + " desconhecida");
            versionSeen_ = true;
        } else if (depth_ == 3 && idx_[1] == kFieldsItem && idx_[3] == 1) {
            if (v > std::uint64_t(FieldType::Boolean))
                Fail("tipo " + std::to_string(v) + " do campo " + std::to_string(idx_[2]) +
                     " desconhecido");
            defs_.back().type = FieldType(v);
        } else if (depth_ == 3 && idx_[1] == kFieldsItem && idx_[3] == 2) {
            if (v > packet::kMaxFieldSize)
                Fail("tamanho " + std::to_string(v) + " do campo " + std::to_string(idx_[2]) +
                     " absurdo");
            defs_.back().size = int(v);
        } else if (depth_ == 2 && idx_[1] == kMarksItem && change_) {
            if (v != std::uint64_t(ChangeKind::Deleted))
                Fail("marca de alteração " + std::to_string(v) + " desconhecida");
            marks_.push_back(ChangeKind(v));
        } else {
            Unexpected("inteiro");
        }
    }

    void FinishFields() {
        for (const auto& d : defs_)
            if (d.name.empty()) Fail("campo sem nome");
        // Sorted, so a thousand long names cost no million comparisons.
        std::vector<QString> folded;
        folded.reserve(defs_.size());
        for (const auto& d : defs_)
            folded.push_back(QString::fromUtf8(d.name.data(), qsizetype(d.name.size())).toCaseFolded());
        std::sort(folded.begin(), folded.end());
        const auto twin = std::adjacent_find(folded.begin(), folded.end());
        if (twin != folded.end()) Fail("campo '" + twin->toStdString() + "' repetido");
        table_ = RowTable(defs_);
    }

    [[noreturn]] void Unexpected(const char* what, bool feminine = false) {
        std::string where;
        if (depth_ == 0) where = "no início";
        else if (depth_ == 1) where = "no elemento " + std::to_string(idx_[1]);
        else if (idx_[1] == kFieldsItem) where = "na definição do campo " + std::to_string(idx_[2]);
        else if (idx_[1] == kRowsItem) where = "na linha " + std::to_string(idx_[2]);
        else where = "na marca " + std::to_string(idx_[2]);
        Fail(std::string(what) + (feminine ? " inesperada " : " inesperado ") + where);
    }

    static std::string Printable(const char* v, std::uint32_t size) {
        std::string out;
        for (std::uint32_t i = 0; i < size && i < 32; ++i)
            out += (v[i] >= 0x20 && v[i] < 0x7f) ? v[i] : '?';
        return out;
    }

    const DecodeLimits& limits_;
    const bool change_;
    const std::string_view tag_;
    const std::uint32_t items_;
    const std::size_t size_;

    const char* base_ = nullptr;
    std::size_t consumed_ = 0;
    std::size_t depth_ = 0;
    std::array<std::size_t, kMaxStructuralDepth + 1> idx_{};
    bool tagSeen_ = false;
    bool versionSeen_ = false;
    std::vector<FieldDef> defs_;
    std::size_t rows_ = 0;
    RowTable table_{std::vector<FieldDef>{}};
    std::vector<ChangeKind> marks_;
};

RowTable DecodePacket(const rtl::Bytes& packet, const DecodeLimits& limits) {
    PacketDecoder decoder(packet, limits, false);
    decoder.Run(packet);
    return decoder.TakeTable();
}

ChangePacket DecodeChangePacket(const rtl::Bytes& packet, const DecodeLimits& limits) {
    PacketDecoder decoder(packet, limits, true);
    decoder.Run(packet);
    ChangePacket out;
    out.rows = decoder.TakeTable();
    out.kinds = decoder.TakeMarks();
    return out;
}

}  // namespace db
