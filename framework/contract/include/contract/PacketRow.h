#pragma once
// A row of a packet given field by field, by name and in any order, then
// written in the packet's order; a field not given is null.
#include <array>
#include <utility>

#include "contract/FieldList.h"
#include "db/Packet.h"
#include "rtl/Variant.h"

namespace contract {

template <Packet P>
class PacketRow {
public:
    void Set(FieldName<P> field, rtl::Variant value) { cells_[field.index] = std::move(value); }
    // Writes the row to `w`, a writer of P's fields, and empties it.
    void WriteTo(db::PacketWriter& w) {
        for (rtl::Variant& cell : cells_) {
            w.Value(cell);
            cell = rtl::Variant();
        }
    }

private:
    std::array<rtl::Variant, P::kFields.size()> cells_{};
};

}  // namespace contract
