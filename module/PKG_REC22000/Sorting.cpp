/*
 * Turns a title click or Ctrl+O into an ordering of the grid's data set and mirrors that ordering
 * in the header's arrow. Both routes end in ToggleColumn, which sorts the set, restores widths and
 * current column, and calls ShowOrder. No order is stored here: the data set holds the field and
 * direction, and ShowOrder reads them again after each model reset.
 */
#include "Sorting.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "db/DataSet.h"
#include "vcl/DBCtrls.h"
#include "vcl/Handler.h"

TGridSorting::TGridSorting(vcl::TDBGrid& grid) : QObject(&grid), grid_(grid) {
    grid_.OnTitleClick = [this](vcl::TDBGrid&, int column) { ToggleColumn(column); };
    // A reload rebuilds the columns; the order shown follows the set again.
    connect(grid_.model(), &QAbstractItemModel::modelReset, this, [this] { ShowOrder(); });
    grid_.horizontalHeader()->setToolTip(QStringLiteral("Clique no título ou tecle Ctrl+O na coluna para ordenar"));
    grid_.installEventFilter(this);
    ShowOrder();
}

bool TGridSorting::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_O && key->modifiers() == Qt::ControlModifier) {
            // With no current cell the column is -1, which max turns into 0, the first column.
            vcl::RunGuarded([this] { ToggleColumn(std::max(grid_.currentIndex().column(), 0)); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TGridSorting::ToggleColumn(int column) {
    db::TField* field = grid_.ShownField(column);
    if (!field) return;
    db::TDataSet& set = field->DataSet();
    // Must be read before SortBy changes the set's sort field.
    const bool sameField = set.SortField() == field->FieldName();
    // Reordering rebuilds the columns; widths the person set stay as they were.
    std::vector<int> widths;
    for (int c = 0; c < grid_.VisibleColumnCount(); ++c) widths.push_back(grid_.columnWidth(c));
    // Kept from before the sort, because rebuilding the columns can lose the current column.
    const int currentColumn = grid_.currentIndex().column();
    // The second argument asks for descending. A new field gives false, so ascending; the same
    // field again gives true; a third time SortDescending() is already true, so it is false and
    // ascending returns.
    set.SortBy(field->FieldName(), sameField && !set.SortDescending());
    for (int c = 0; c < grid_.VisibleColumnCount() && c < int(widths.size()); ++c) grid_.setColumnWidth(c, widths[c]);
    // The keyboard stays on its column, so Ctrl+O again turns the order round.
    const QModelIndex current = grid_.currentIndex();
    // NoUpdate moves the current cell without touching the selection. The row is the one the grid
    // has after sorting, and only the column is put back.
    if (current.isValid() && currentColumn > 0)
        grid_.selectionModel()->setCurrentIndex(grid_.model()->index(current.row(), currentColumn),
                                                QItemSelectionModel::NoUpdate);
    ShowOrder();
}

// Shows the arrow on the first visible column whose field is the sort field. Without a data
// source, a data set, a sort field or a visible column for it, the arrow is switched off.
void TGridSorting::ShowOrder() {
    QHeaderView* header = grid_.horizontalHeader();
    db::TDataSource* source = grid_.DataSource();
    db::TDataSet* set = source ? source->DataSet() : nullptr;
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
