/*
 * Turns a separated key list into ticked rows, lets the user change the ticks, and builds the list
 * again from the result. Row numbers link the steps: rowKeys is filled in row order, so a picked
 * index leads straight to its key. Keys are compared trimmed on both sides.
 */
#include "korvane/ListPicker.h"

#include <algorithm>
#include <set>
#include <vector>

#include "db/DataSet.h"
#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

namespace korvane {
namespace {

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Blank pieces and repeats are dropped and the first order is kept: "12; ;7;12" gives 12 and 7. An
// empty list gives no keys.
std::vector<std::string> SplitKeys(const std::string& list) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(kListSeparator, start);
        if (end == std::string::npos) end = list.size();
        std::string key = Trimmed(std::string_view(list).substr(start, end - start));
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
        start = end + 1;
    }
    return keys;
}

}  // namespace

bool PesquisaLista(db::TDataSource* source, const std::string& keyField, const QString& title,
                   bool keepUnlisted, std::string& list) {
    db::TDataSet* set = source ? source->DataSet() : nullptr;
    if (!set || !set->Active())
        throw rtl::Exception("A lista \"" + title.toStdString() + "\" não tem dados abertos para pesquisa.");
    const db::TField& key = set->FieldByName(keyField);

    const std::vector<std::string> wanted = SplitKeys(list);
    std::vector<std::string> rowKeys;
    rowKeys.reserve(set->RecordCount());
    vcl::MultiPickRequest request;
    request.title = title;
    request.source = source;
    for (std::size_t row = 0; row < set->RecordCount(); ++row) {
        rowKeys.push_back(Trimmed(key.AsStringAt(row)));
        if (std::find(wanted.begin(), wanted.end(), rowKeys.back()) != wanted.end())
            request.preselected.push_back(row);
    }

    auto picked = vcl::CurrentInteraction().PickRows(request);
    if (!picked) return false;

    std::vector<std::size_t> rows = *picked;
    // The picker's order is not relied on: picks 4, 1, 4 become 1, 4, which is the set's order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    std::string result;
    std::set<std::string> written;
    // Two picked rows can carry the same key; it is written once, and a blank key not at all.
    auto append = [&](const std::string& k) {
        if (k.empty() || !written.insert(k).second) return;
        if (!result.empty()) result += kListSeparator;
        result += k;
    };
    for (std::size_t row : rows) {
        if (row >= rowKeys.size()) throw rtl::Exception("A seleção da lista indicou uma linha inexistente.");
        append(rowKeys[row]);
    }
    if (keepUnlisted) {
        // A key whose row exists but was unticked is found in rowKeys and so stays out; only keys
        // without a row are carried over.
        for (const auto& k : wanted)
            if (std::find(rowKeys.begin(), rowKeys.end(), k) == rowKeys.end()) append(k);
    }
    // The caller's list is assigned only here, so a cancel or an exception leaves it as it was.
    list = std::move(result);
    return true;
}

}  // namespace korvane
