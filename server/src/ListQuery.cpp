#include "ListQuery.h"

#include <algorithm>
#include <tuple>

namespace srv {
namespace {

// Every column comes from an index (see the schema), so the database reads
// no table row and sorts nothing.
const char* const kListSelect =
    "SELECT H.DTHISTRENEGOFIN, C.NRINSJURCLIE, C.NMRAZSOCCLIE, O.NMOPERADOR, H.DSHISTRENEGOFIN, "
    "C.IDTPIJURCLIE, H.CDCLIENTE, H.NRSEQHISTRENEGO, H.CDFILIALNF, H.NRLANCTONF "
    "FROM HISTRENEGOFIN H JOIN CLIENTE C ON C.CDCLIENTE = H.CDCLIENTE "
    "LEFT JOIN OPERADOR O ON O.CDOPERADOR = H.CDOPERADOR "
    "WHERE H.CDEMPRESA = ? AND H.DTHISTRENEGOFIN >= ? AND H.DTHISTRENEGOFIN < ?";
const char* const kIndexOrder = " ORDER BY H.DTHISTRENEGOFIN, H.CDCLIENTE, H.NRSEQHISTRENEGO";

}  // namespace

std::string ListSql(std::size_t clientPlaceholders) {
    std::string s = kListSelect;
    if (clientPlaceholders == 0) return s + kIndexOrder;
    s += " AND H.CDCLIENTE IN (";
    for (std::size_t i = 0; i < clientPlaceholders; ++i) s += i ? ", ?" : "?";
    return s + ")";
}

std::optional<std::vector<RowRef>> ListOrder(const std::vector<const db::RowTable*>& tables, bool byDate) {
    auto date = [&](const RowRef& x) { return tables[x.table]->DateTime(x.row, 0).Value(); };
    auto key = [&](const RowRef& x) {
        const db::RowTable& t = *tables[x.table];
        return std::make_tuple(t.DateTime(x.row, 0).Value(), t.Text(x.row, 2), t.Text(x.row, 6), t.Text(x.row, 7));
    };
    auto less = [&](const RowRef& a, const RowRef& b) { return key(a) < key(b); };
    std::vector<RowRef> order;
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (std::size_t r = 0; r < tables[t]->RowCount(); ++r) order.push_back({t, r});
    if (!byDate || tables.size() != 1) {
        std::sort(order.begin(), order.end(), less);
        return order;
    }
    bool moved = false;
    for (std::size_t at = 0; at < order.size();) {
        std::size_t end = at + 1;
        while (end < order.size() && date(order[end]) == date(order[at])) ++end;
        const auto first = order.begin() + static_cast<long>(at), last = order.begin() + static_cast<long>(end);
        if (end - at > 1 && !std::is_sorted(first, last, less)) {
            std::sort(first, last, less);
            moved = true;
        }
        at = end;
    }
    if (!moved) return std::nullopt;
    return order;
}

}  // namespace srv
