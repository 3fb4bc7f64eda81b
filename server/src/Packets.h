#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "db/Packet.h"
#include "db/RowTable.h"
#include "sql/Connection.h"
#include "rtl/Variant.h"

namespace srv {

// Writes rows of query results as a data packet with `fields`, a packet's
// of the contract: column i of each table feeds field i, as the statements
// list the fields (SelectList), converted to the field's type. `order`, when
// given, lists (table, row) pairs in the order to write.
struct RowRef {
    std::size_t table;
    std::size_t row;
};
rtl::Bytes WritePacket(const std::vector<db::FieldDef>& fields, const std::vector<const db::RowTable*>& tables,
                       const std::vector<RowRef>* order = nullptr);
// Writes one row read from a statement the same way, column `first` + i to
// field i; `replaced`, when given, is written in place of one text field's value.
struct ReplacedText {
    std::size_t col;
    std::optional<std::string_view> text;  // nothing for NULL
};
void WriteRow(db::PacketWriter& w, const std::vector<db::FieldDef>& fields, const sql::ResultRow& row,
              const ReplacedText* replaced = nullptr, std::size_t first = 0);

}  // namespace srv
