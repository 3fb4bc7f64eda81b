#pragma once
// Sorting a grid by clicking a column title, or by Ctrl+O on the column of
// the current cell (Left and Right choose it): ascending first, then
// descending, the title showing the order. The data set itself is ordered,
// so its current row stays current and later loads keep the order.
#include <QObject>

namespace vcl {
class TDBGrid;
}

class TGridSorting : public QObject {
    Q_OBJECT
public:
    explicit TGridSorting(vcl::TDBGrid& grid);
    // What a click on the title of `column` (as shown) does.
    void ToggleColumn(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowOrder();
    vcl::TDBGrid& grid_;
};
