/*
 * Turns a click on a grid title into an order on the data set behind it and mirrors that order in
 * the header's arrow. The set holds the sort field and direction; no copy is kept here, so
 * ShowOrder reads them again after a click or a model reset.
 */
#include "Sorting.h"

#include <QHeaderView>
#include <vector>

#include "db/DataSet.h"
#include "vcl/DBCtrls.h"

TGridSorting::TGridSorting(vcl::TDBGrid& grid) : QObject(&grid), grid_(grid) {
    grid_.OnTitleClick = [this](vcl::TDBGrid&, int column) { ToggleColumn(column); };
    // A reload rebuilds the columns; the order shown follows the set again.
    connect(grid_.model(), &QAbstractItemModel::modelReset, this, [this] { ShowOrder(); });
    ShowOrder();
}

void TGridSorting::ToggleColumn(int column) {
    db::TField* field = grid_.ShownField(column);
    if (!field) return;
    db::TDataSet& set = field->DataSet();
    const bool sameField = set.SortField() == field->FieldName();
    // Reordering rebuilds the columns; widths the person set stay as they were.
    std::vector<int> widths;
    for (int c = 0; c < grid_.VisibleColumnCount(); ++c) widths.push_back(grid_.columnWidth(c));
    // A new field starts ascending and the same field flips: three clicks on one title, coming
    // from another field, give ascending, descending, ascending.
    set.SortBy(field->FieldName(), sameField && !set.SortDescending());
    for (int c = 0; c < grid_.VisibleColumnCount() && c < int(widths.size()); ++c) grid_.setColumnWidth(c, widths[c]);
    ShowOrder();
}

void TGridSorting::ShowOrder() {
    QHeaderView* header = grid_.horizontalHeader();
    db::TDataSource* source = grid_.DataSource();
    db::TDataSet* set = source ? source->DataSet() : nullptr;
    // With no set, no sort field or the sorted field not shown, the loop finds nothing and the
    // arrow is hidden below.
    for (int c = 0; set && !set->SortField().empty() && c < grid_.VisibleColumnCount(); ++c) {
        const db::TField* field = grid_.ShownField(c);
        if (field && field->FieldName() == set->SortField()) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(c, set->SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
            return;
        }
    }
    header->setSortIndicatorShown(false);
}
