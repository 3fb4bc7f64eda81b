/*
 * Keeps one sort key per packet row and sorts row indices, not rows, so Added must run once for
 * each row, in writing order, before Place.
 */
#include "RowsInOrder.h"

#include <algorithm>
#include <numeric>

#include "rtl/Exceptions.h"

namespace srv {

RowsInOrder::RowsInOrder(std::size_t dateColumn, std::vector<std::size_t> textColumns)
    : dateColumn_(dateColumn), textColumns_(std::move(textColumns)) {
    if (textColumns_.size() > kMaxTexts) throw rtl::Exception("RowsInOrder: colunas de texto demais.");
    keys_.reserve(8);
}

void RowsInOrder::Added(const sql::ResultRow& row) {
    Key& key = keys_.emplace_back();
    key.date = row.DateTime(dateColumn_).Value();
    for (std::size_t i = 0; i < textColumns_.size(); ++i) key.texts[i] = row.Text(textColumns_[i]);
}

void RowsInOrder::Place(db::PacketWriter& w) {
    std::vector<std::size_t> order(keys_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto less = [&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; };
    if (std::is_sorted(order.begin(), order.end(), less)) return;
    // Dates 3, 1, 2 give order 1, 2, 0: each entry is the old index of the row due at that
    // position. Rows with equal keys may change places.
    std::sort(order.begin(), order.end(), less);
    w.ReorderLastRows(order);
}

}  // namespace srv
