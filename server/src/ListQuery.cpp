#include "ListQuery.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <tuple>

namespace srv {
namespace {

// Every column comes from an index (see the schema), so the database reads
// no table row and sorts nothing. The client's columns are the row's own
// copies, which the database keeps equal to the client's.
const char* const kListSelect =
    "SELECT H.DTHISTRENEGOFIN, H.NRINSJURCLIE, H.NMRAZSOCCLIE, O.NMOPERADOR, H.DSHISTRENEGOFIN, "
    "H.IDTPIJURCLIE, H.CDCLIENTE, H.NRSEQHISTRENEGO, H.CDFILIALNF, H.NRLANCTONF "
    "FROM HISTRENEGOFIN H "
    "LEFT JOIN OPERADOR O ON O.CDOPERADOR = H.CDOPERADOR "
    "WHERE H.CDEMPRESA = ? AND H.DTHISTRENEGOFIN >= ? AND H.DTHISTRENEGOFIN < ?";
const char* const kIndexOrder = " ORDER BY H.DTHISTRENEGOFIN, H.CDCLIENTE, H.NRSEQHISTRENEGO";

// The columns after the date that order rows of one instant.
constexpr std::size_t kNameCol = 2, kClientCol = 6, kSeqCol = 7;

}  // namespace

std::string ListSql(std::size_t clientPlaceholders) {
    std::string s = kListSelect;
    if (clientPlaceholders == 0) return s + kIndexOrder;
    s += " AND H.CDCLIENTE IN (";
    for (std::size_t i = 0; i < clientPlaceholders; ++i) s += i ? ", ?" : "?";
    return s + ")";
}

std::vector<RowRef> ListOrder(const std::vector<const db::RowTable*>& tables) {
    auto key = [&](const RowRef& x) {
        const db::RowTable& t = *tables[x.table];
        return std::make_tuple(t.DateTime(x.row, 0).Value(), t.Text(x.row, kNameCol), t.Text(x.row, kClientCol),
                               t.Text(x.row, kSeqCol));
    };
    std::vector<RowRef> order;
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (std::size_t r = 0; r < tables[t]->RowCount(); ++r) order.push_back({t, r});
    std::sort(order.begin(), order.end(), [&](const RowRef& a, const RowRef& b) { return key(a) < key(b); });
    return order;
}

ListPacketStream::ListPacketStream() : writer_(RenegociacaoFields()) {}

void ListPacketStream::Add(const sql::ResultRow& row) {
    const double instant = row.DateTime(0).Value();
    if (!keys_.empty() && instant != instant_) PlaceInstant();
    instant_ = instant;
    Key k{};
    std::size_t i = 0;
    for (std::size_t col : {kNameCol, kClientCol, kSeqCol}) {
        k.at[i++] = keyText_.size();
        keyText_ += row.Text(col);
    }
    k.at[3] = keyText_.size();
    keys_.push_back(k);
    WriteRow(writer_, RenegociacaoFields(), row);
}

void ListPacketStream::PlaceInstant() {
    if (keys_.size() > 1) OrderInstant();
    keys_.clear();
    keyText_.clear();
}

void ListPacketStream::OrderInstant() {
    auto part = [&](const Key& k, int i) { return std::string_view(keyText_).substr(k.at[i], k.at[i + 1] - k.at[i]); };
    auto less = [&](std::size_t a, std::size_t b) {
        const Key &x = keys_[a], &y = keys_[b];
        return std::make_tuple(part(x, 0), part(x, 1), part(x, 2)) < std::make_tuple(part(y, 0), part(y, 1), part(y, 2));
    };
    std::vector<std::size_t> order(keys_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!std::is_sorted(order.begin(), order.end(), less)) {
        std::sort(order.begin(), order.end(), less);
        writer_.ReorderLastRows(order);
    }
}

rtl::Bytes ListPacketStream::Finish() {
    if (!keys_.empty()) PlaceInstant();
    return writer_.Finish();
}

}  // namespace srv
