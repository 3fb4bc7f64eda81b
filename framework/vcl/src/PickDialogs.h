#pragma once
#include <QDialog>
#include <QSortFilterProxyModel>
#include <optional>
#include <set>
#include <vector>

#include "vcl/DataSetModel.h"

class QLineEdit;
class QTableView;

namespace vcl {

// Filters rows whose shown texts contain the search text (any column;
// as SearchFinds reads it) and, for list picking, keeps a tick per source row.
class PickFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit PickFilterModel(bool checkable, QObject* parent = nullptr);
    void SetSearch(const QString& text);
    std::set<int> ticked;

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool checkable_;
    QString search_;
};

// The lookup window (one row) and the list-picking window (ticked rows).
class PickDialog : public QDialog {
    Q_OBJECT
public:
    PickDialog(const QString& title, db::TDataSet* dataSet, bool multiple,
               const std::vector<std::size_t>& preselected);
    std::optional<std::size_t> PickedRow() const;
    std::vector<std::size_t> PickedRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAllTicked(bool on);

    DataSetModel* model_;
    PickFilterModel* filter_;
    QLineEdit* search_;
    QTableView* view_;
    bool multiple_;
};

}  // namespace vcl
