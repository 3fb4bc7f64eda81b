#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Packets.h"

namespace srv {

// The history list's statement: the ten columns of the screen's list for a
// company (first placeholder) and a range of dates (from, before). With
// `clientPlaceholders` > 0 it keeps only the clients bound to that many
// more placeholders, in no order; without, it gives the rows by date,
// client and sequence, the order of the index it reads.
std::string ListSql(std::size_t clientPlaceholders);

// The order the list is written in (date, client name, client, sequence),
// or nothing when the rows already stand in it. `byDate`: the one table
// came from ListSql(0), so only rows of equal date need ordering by name,
// which keeps the work linear in the rows returned.
std::optional<std::vector<RowRef>> ListOrder(const std::vector<const db::RowTable*>& tables, bool byDate);

}  // namespace srv
