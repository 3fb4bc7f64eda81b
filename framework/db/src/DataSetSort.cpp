// Ordering a data set's rows by one field, as a list view sorts by a column.
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

#include "RowTableImpl.h"
#include "db/DataSet.h"
#include "rtl/Exceptions.h"

namespace db {

// order[i] is the present position of the row that is to stand at i, so it must name each row
// exactly once. With impl_->order {5, 7, 9} and order {2, 0, 1} the result is {9, 5, 7}. The new
// list is built apart, because an entry may be needed after its place was filled, and so that a
// position rejected by at() leaves the table unchanged.
void RowTable::Permute(const std::vector<std::size_t>& order) {
    if (order.size() != RowCount()) throw rtl::Exception("Ordem de linhas com tamanho errado.");
    if (!impl_) return;
    std::vector<std::uint32_t> positions(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) positions[i] = impl_->order.at(order[i]);
    impl_->order = std::move(positions);
}

namespace {

// Row positions of `table` ordered by column `col`: nulls first, texts by
// the locale's collation with digits compared as numbers ("2" before "10"),
// ties kept in their present order.
std::vector<std::size_t> SortedOrder(const RowTable& table, std::size_t col, bool descending) {
    std::vector<std::size_t> order(table.RowCount());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool text = table.Fields()[col].type == FieldType::String;
    // One entry per row is made beforehand, so texts are not collated anew at each comparison.
    // Only one of the two lists is filled, and it is indexed by row position.
    std::vector<QCollatorSortKey> keys;
    std::vector<double> numbers;
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    if (text) {
        keys.reserve(order.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            keys.push_back(collator.sortKey(QString::fromUtf8(table.Text(r, col))));
    } else {
        numbers.reserve(order.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            numbers.push_back(table.Fields()[col].type == FieldType::DateTime ? table.DateTime(r, col).Value()
                                                                              : table.Float(r, col));
    }
    auto less = [&](std::size_t a, std::size_t b) {
        const bool na = table.IsNull(a, col), nb = table.IsNull(b, col);
        // Two nulls tie, and the entries made above for null rows are never compared.
        if (na || nb) return na && !nb;
        return text ? keys[a].compare(keys[b]) < 0 : numbers[a] < numbers[b];
    };
    // Swapping the arguments, unlike reversing the finished list, keeps ties in their present
    // order. It also puts nulls last.
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}

}  // namespace

void TDataSet::SortBy(std::string_view fieldName, bool descending) {
    if (!fieldName.empty() && !FindField(fieldName) && table_.FieldIndex(fieldName) < 0)
        throw rtl::Exception("Campo '" + std::string(fieldName) + "' não encontrado em '" +
                             objectName().toStdString() + "'.");
    // Stored even while there is nothing to sort, since AssignTable applies it to later content.
    // An empty name drops the stored choice and leaves the rows as they stand.
    sortField_ = std::string(fieldName);
    sortDescending_ = descending;
    if (!Active() || table_.RowCount() < 2 || sortField_.empty()) return;
    // The same row stays current, so nothing scrolls: only the order changes.
    ApplySort(true);
    NotifyDataSetChanged();
}

void TDataSet::ApplySort(bool keepCurrent) {
    if (sortField_.empty() || table_.RowCount() < 2) return;
    const int col = table_.FieldIndex(sortField_);
    if (col < 0) return;
    const std::vector<std::size_t> order = SortedOrder(table_, std::size_t(col), sortDescending_);
    const std::size_t current = current_;
    table_.Permute(order);
    // Finds where the old index went: with current 2 and order {2, 0, 1}, the row is now at 0.
    if (keepCurrent)
        current_ = std::size_t(std::find(order.begin(), order.end(), current) - order.begin());
}

}  // namespace db
