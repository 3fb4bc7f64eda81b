#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "db/Packet.h"
#include "sql/Connection.h"

namespace srv {

// Rows a statement gives in no order, written into a packet as they come
// and put in order once all are in: for the few rows of a call this costs
// less than a sort by the database. The order: a date column of the
// statement's rows, then some of its text columns, each compared as the
// database compares them (dates by value, texts by their bytes).
class RowsInOrder {
public:
    static constexpr std::size_t kMaxTexts = 3;
    // Throws rtl::Exception for more than kMaxTexts text columns.
    RowsInOrder(std::size_t dateColumn, std::vector<std::size_t> textColumns);
    // After each row of `row` is written.
    void Added(const sql::ResultRow& row);
    // Puts the rows written since the first Added in order.
    void Place(db::PacketWriter& w);

private:
    // Short texts stay in their strings: a row costs no allocation.
    struct Key {
        double date = 0;
        std::array<std::string, kMaxTexts> texts;
        bool operator<(const Key& other) const {
            return date != other.date ? date < other.date : texts < other.texts;
        }
    };
    std::size_t dateColumn_;
    std::vector<std::size_t> textColumns_;
    std::vector<Key> keys_;
};

}  // namespace srv
