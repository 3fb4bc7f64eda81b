#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

namespace db {
class TDataSet;
class TField;
}  // namespace db

namespace vcl {

// Presents the rows of a data set to a Qt view: one column per given field,
// texts as the fields display them (locale formats, OnGetText). Read-only.
// Optionally a leading check column for list picking.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        db::TField* field = nullptr;
        QString title;
    };

    explicit DataSetModel(QObject* parent = nullptr);
    void SetDataSet(db::TDataSet* dataSet, std::vector<Column> columns);
    db::TDataSet* DataSet() const { return dataSet_; }
    const std::vector<Column>& Columns() const { return columns_; }
    // Re-reads the set (after it changed, opened or closed).
    void Reload();

    // Visible fields of `dataSet` as columns titled by their display labels.
    static std::vector<Column> VisibleColumns(const db::TDataSet& dataSet);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    db::TDataSet* dataSet_ = nullptr;
    std::vector<Column> columns_;
    int rows_ = 0;
};

}  // namespace vcl
