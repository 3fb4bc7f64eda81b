#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Packets.h"
#include "db/Packet.h"
#include "sql/Connection.h"

namespace srv {

// The history list's statement: the columns of contract::RenegotiationList for a
// company (first placeholder) and a range of dates (from, before), with the
// operator's code in the place of the name (OperatorNames gives the names).
// With `clientPlaceholders` > 0 it keeps only the clients bound to that many
// more placeholders, in no order; without, it gives the rows by date,
// client and sequence, the order of the index it reads.
std::string ListSql(std::size_t clientPlaceholders);

// Operators' names by code, each read once from `db`: a list has few
// operators and many rows, and a join would look one up per row.
class OperatorNames {
public:
    explicit OperatorNames(sql::Connection& db) : db_(db) {}
    // Readies the statement that reads a name.
    static void Prepare(sql::Connection& db);
    // The name of the operator `code` names; nothing for no code or no name.
    std::optional<std::string_view> Of(std::optional<std::string_view> code);
    // Puts each row's operator name in the place of its code, in tables
    // read with ListSql.
    void NameRows(db::RowTable& table);

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    sql::Connection& db_;
    std::unordered_map<std::string, std::optional<std::string>, TextHash, std::equal_to<>> names_;
};

// The order the list is written in (date, client name, client, sequence)
// for rows of several tables in no order.
std::vector<RowRef> ListOrder(const std::vector<const db::RowTable*>& tables);

// Writes the rows of ListSql(0) into the list's packet as they are read:
// they come by date already, so only the rows of one instant may need
// another order (by client name), which they get once the instant's last
// row is in. The work stays linear in the rows, with no copy of them.
// Operators' names come from `db` (OperatorNames).
class ListPacketStream {
public:
    explicit ListPacketStream(sql::Connection& db);
    void Add(const sql::ResultRow& row);
    rtl::Bytes Finish();

private:
    // Puts rows [instantFirst_, end) in order by client name, client and
    // sequence.
    void PlaceInstant(std::size_t end);

    OperatorNames operators_;
    db::PacketWriter writer_;
    std::size_t instantFirst_ = 0;  // the first row of the current instant
    std::string lastInstant_;       // the last row's instant, as written
};

}  // namespace srv
