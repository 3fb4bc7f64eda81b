/*
 * Presents a dataset to Qt's views as a read-only table. Cell text is fetched from the fields on
 * demand, while the row count is a copy taken by SetDataSet and Reload, so added or removed
 * records show up only after one of them has run. Both wrap the change in a model reset, which
 * makes attached views drop their current index and selection.
 */
#include "vcl/DataSetModel.h"

#include "db/DataSet.h"

namespace vcl {

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// The dataset and the fields in the columns are held as plain pointers and not owned, so they must
// stay alive until this is called again with others.
void DataSetModel::SetDataSet(db::TDataSet* dataSet, std::vector<Column> columns) {
    beginResetModel();
    dataSet_ = dataSet;
    columns_ = std::move(columns);
    rows_ = dataSet_ ? static_cast<int>(dataSet_->RecordCount()) : 0;
    endResetModel();
}

void DataSetModel::Reload() {
    beginResetModel();
    rows_ = dataSet_ ? static_cast<int>(dataSet_->RecordCount()) : 0;
    endResetModel();
}

std::vector<DataSetModel::Column> DataSetModel::VisibleColumns(const db::TDataSet& dataSet) {
    std::vector<Column> columns;
    for (db::TField* field : dataSet.Fields())
        if (field->Visible())
            columns.push_back({field, field->DisplayLabel()});
    return columns;
}

// A table has no nested rows, so any valid parent reports 0, as Qt requires of flat models.
int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // rows_ is the copied count, so records added since the last reset are not reached here.
    if (!index.isValid() || !dataSet_ || index.row() >= rows_ ||
        index.column() >= static_cast<int>(columns_.size()))
        return {};
    // A column may have no field, as when the grid did not find its name; its cells stay blank.
    const db::TField* field = columns_[index.column()].field;
    if (!field)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return field->DisplayTextAt(static_cast<std::size_t>(index.row()));
    if (role == Qt::TextAlignmentRole) {
        const bool number = field->DataType() == db::FieldType::Float ||
                            field->DataType() == db::FieldType::Integer;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Vertical headers get no text, so the row header shows no numbers.
    if (orientation == Qt::Horizontal && section < static_cast<int>(columns_.size()))
        return columns_[section].title;
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace vcl
