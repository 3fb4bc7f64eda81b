#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Packets.h"
#include "db/Packet.h"
#include "sql/Connection.h"

namespace srv {

// The history list's statement: the ten columns of the screen's list for a
// company (first placeholder) and a range of dates (from, before). With
// `clientPlaceholders` > 0 it keeps only the clients bound to that many
// more placeholders, in no order; without, it gives the rows by date,
// client and sequence, the order of the index it reads.
std::string ListSql(std::size_t clientPlaceholders);

// The order the list is written in (date, client name, client, sequence)
// for rows of several tables in no order.
std::vector<RowRef> ListOrder(const std::vector<const db::RowTable*>& tables);

// Writes the rows of ListSql(0) into the list's packet as they are read:
// they come by date already, so only the rows of one instant may need
// another order (by client name), which they get once the instant's last
// row is in. The work stays linear in the rows, with no copy of them.
class ListPacketStream {
public:
    ListPacketStream();
    void Add(const sql::ResultRow& row);
    rtl::Bytes Finish();

private:
    // Puts rows [instantFirst_, end) in order by client name, client and
    // sequence.
    void PlaceInstant(std::size_t end);

    db::PacketWriter writer_;
    std::size_t instantFirst_ = 0;  // the first row of the current instant
};

}  // namespace srv
