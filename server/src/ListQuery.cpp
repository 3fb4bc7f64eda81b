#include "ListQuery.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <tuple>

#include "SelectList.h"
#include "contract/Packets.h"

namespace srv {
namespace {

using List = contract::RenegotiationList;

// Every column comes from an index (see the schema), so the database reads
// no table row and sorts nothing. The client's columns are the row's own
// copies, which the database keeps equal to the client's, and so are the
// amounts, the totals it keeps of the accounts; the operator's code is read
// where the name goes (OperatorNames).
const std::string& ListSelect() {
    static const std::string text = "SELECT " +
                                    SelectList(contract::Fields<List>(), "H",
                                               {{"NMOPERADOR", "H.CDOPERADOR"},
                                                // In whole cents: SQLite rounds to cents through text,
                                                // a cost on every row of a long list. The divisor's two
                                                // places keep Firebird's quotient to the cent.
                                                {"VRDIFERENCA", "(ROUND(H.VRGERADO * 100) - ROUND(H.VRSUBSTITUIDO * 100)) / 100.00"}}) +
                                    " FROM HISTRENEGOFIN H "
                                    "WHERE H.CDEMPRESA = ? AND H.DTHISTRENEGOFIN >= ? AND H.DTHISTRENEGOFIN < ?";
    return text;
}
const char* const kIndexOrder = " ORDER BY H.DTHISTRENEGOFIN, H.CDCLIENTE, H.NRSEQHISTRENEGO";
const char* const kOperatorNameSql = "SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?";

// Where the fields of the list's order (date, client name, client,
// sequence) and the operator's are, in the packet and in the statement's rows.
constexpr std::size_t kDate = contract::IndexOf<List>("DTHISTRENEGOFIN"),
                      kClientName = contract::IndexOf<List>("NMRAZSOCCLIE"),
                      kClient = contract::IndexOf<List>("CDCLIENTE"), kSeq = contract::IndexOf<List>("NRSEQHISTRENEGO"),
                      kOperator = contract::IndexOf<List>("NMOPERADOR");

}  // namespace

std::string ListSql(std::size_t clientPlaceholders) {
    std::string s = ListSelect();
    if (clientPlaceholders == 0) return s + kIndexOrder;
    s += " AND H.CDCLIENTE IN (";
    for (std::size_t i = 0; i < clientPlaceholders; ++i) s += i ? ", ?" : "?";
    return s + ")";
}

void OperatorNames::Prepare(sql::Connection& db) { db.Prepare(kOperatorNameSql); }

std::optional<std::string_view> OperatorNames::Of(std::optional<std::string_view> code) {
    if (!code) return std::nullopt;
    auto known = names_.find(*code);
    if (known == names_.end()) {
        const db::RowTable t = db_.Select(kOperatorNameSql, {rtl::Variant(std::string(*code))});
        std::optional<std::string> name;
        if (t.RowCount() > 0 && !t.IsNull(0, 0)) name = std::string(t.Text(0, 0));
        known = names_.emplace(std::string(*code), std::move(name)).first;
    }
    if (!known->second) return std::nullopt;
    return std::string_view(*known->second);
}

void OperatorNames::NameRows(db::RowTable& table) {
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        const auto name =
            Of(table.IsNull(r, kOperator) ? std::nullopt : std::optional<std::string_view>(table.Text(r, kOperator)));
        if (name)
            table.SetText(r, kOperator, *name);
        else
            table.SetNull(r, kOperator);
    }
}

std::vector<RowRef> ListOrder(const std::vector<const db::RowTable*>& tables) {
    auto key = [&](const RowRef& x) {
        const db::RowTable& t = *tables[x.table];
        return std::make_tuple(t.DateTime(x.row, kDate).Value(), t.Text(x.row, kClientName), t.Text(x.row, kClient),
                               t.Text(x.row, kSeq));
    };
    std::vector<RowRef> order;
    for (std::size_t t = 0; t < tables.size(); ++t)
        for (std::size_t r = 0; r < tables[t]->RowCount(); ++r) order.push_back({t, r});
    std::sort(order.begin(), order.end(), [&](const RowRef& a, const RowRef& b) { return key(a) < key(b); });
    return order;
}

ListPacketStream::ListPacketStream(sql::Connection& db) : operators_(db), writer_(contract::Fields<List>()) {}

void ListPacketStream::Add(const sql::ResultRow& row) {
    const ReplacedText name{kOperator, operators_.Of(row.TextOrNull(kOperator))};
    WriteRow(writer_, contract::Fields<List>(), row, &name);
    // The instant is compared as written: equal dates have equal bytes.
    const std::size_t last = writer_.RowCount() - 1;
    const std::string_view instant = writer_.WrittenBytes(last, kDate);
    if (last > instantFirst_ && instant != lastInstant_) {
        PlaceInstant(last);
        instantFirst_ = last;
    }
    lastInstant_.assign(instant);
}

void ListPacketStream::PlaceInstant(std::size_t end) {
    const std::size_t first = instantFirst_, n = end - first;
    if (n < 2) return;
    // Rows sharing an instant are rare: their keys are read back from the
    // packet (the views hold until the reorder writes).
    auto key = [&](std::size_t i) {
        const std::size_t r = first + i;
        return std::make_tuple(writer_.WrittenText(r, kClientName), writer_.WrittenText(r, kClient),
                               writer_.WrittenText(r, kSeq));
    };
    std::vector<decltype(key(0))> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) keys.push_back(key(i));
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto less = [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; };
    if (std::is_sorted(order.begin(), order.end(), less)) return;
    std::sort(order.begin(), order.end(), less);
    // The rows after them (the next instant's first, if in) stay where they are.
    order.resize(writer_.RowCount() - first);
    std::iota(order.begin() + static_cast<std::ptrdiff_t>(n), order.end(), n);
    writer_.ReorderLastRows(order);
}

rtl::Bytes ListPacketStream::Finish() {
    PlaceInstant(writer_.RowCount());
    return writer_.Finish();
}

}  // namespace srv
