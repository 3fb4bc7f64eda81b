#pragma once
#include <QLabel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "db/DataSet.h"
#include "vcl/Control.h"
#include "vcl/Types.h"

#include <QToolButton>

namespace vcl {

class DataSetModel;

enum TDBGridOption {
    dgEditing = 1 << 0,
    dgAlwaysShowEditor = 1 << 1,
    dgTitles = 1 << 2,
    dgIndicator = 1 << 3,
    dgColumnResize = 1 << 4,
    dgColLines = 1 << 5,
    dgRowLines = 1 << 6,
    dgTabs = 1 << 7,
    dgRowSelect = 1 << 8,
    dgAlwaysShowSelection = 1 << 9,
    dgConfirmDelete = 1 << 10,
    dgCancelOnExit = 1 << 11,
    dgMultiSelect = 1 << 12,
};
using TDBGridOptions = int;
constexpr TDBGridOptions kDefaultGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                               dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                               dgCancelOnExit;

// One column of a grid. Title and width left unset follow the field: its
// display label and the width derived from its display width.
class TColumn {
public:
    explicit TColumn(QString fieldName) : fieldName_(std::move(fieldName)) {}
    const QString& FieldName() const { return fieldName_; }
    QString TitleCaption() const { return title_; }
    void SetTitleCaption(const QString& title) { title_ = title; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

private:
    QString fieldName_;
    QString title_;
    int width_ = -1;
    bool visible_ = true;
};

// A grid over a data source's set, following it through a data link. Moving
// the selection moves the set's current row (firing its AfterScroll); moving
// the set moves the selection. It never edits and never deletes rows itself.
// Without columns of its own it shows every visible field.
class TDBGrid : public TControlOf<QTableView>, private db::TDataLink {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent, const QString& name = {});
    ~TDBGrid() override;

    db::TDataSource* DataSource() const { return db::TDataLink::DataSource(); }
    void SetDataSource(db::TDataSource* source);

    // Columns as defined; AddColumn returns the column to set up.
    TColumn& AddColumn(const QString& fieldName, const QString& title = {}, int width = -1);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TColumn& Columns(int index) { return *columns_.at(index); }
    void ClearColumns();
    // Columns as shown: field, title and width in pixels.
    int VisibleColumnCount() const;
    QString ShownTitle(int column) const;
    int ShownWidth(int column) const;
    QString CellText(int row, int column) const;
    // The field shown in column `column` (as shown), null when none.
    db::TField* ShownField(int column) const;

    // Column `column` (as shown) grows by what `extra` gives, when that is
    // more than nothing, and follows every resize of the grid: a window
    // wider than designed gives its spare width to that column.
    void SetStretchColumn(int column, std::function<int()> extra);

    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions options);
    void SetBorderStyle(bool single);

    TKeyEvent OnKeyDown;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnCellClick;
    // A column title clicked: the grid and the column as shown.
    std::function<void(TDBGrid&, int)> OnTitleClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Stretch();
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged() override;
    void Rebuild();
    void SyncSelection();
    void OnCurrentRowChanged(int row);
    int DefaultWidth(const db::TField& field) const;

    std::vector<std::unique_ptr<TColumn>> columns_;
    std::vector<int> baseWidths_;  // of the columns shown, before any stretch
    int stretchColumn_ = -1;
    std::function<int()> stretchExtra_;
    DataSetModel* model_;
    TDBGridOptions options_ = kDefaultGridOptions;
    bool syncing_ = false;
};

// Shows one field of the data source's current row.
class TDBText : public TControlOf<QLabel>, private db::TDataLink {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent, const QString& name = {});
    ~TDBText() override;
    db::TDataSource* DataSource() const { return db::TDataLink::DataSource(); }
    void SetDataSource(db::TDataSource* source);
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& field);
    QString Caption() const { return text(); }

private:
    void ActiveChanged() override { Refresh(); }
    void DataSetChanged() override { Refresh(); }
    void RecordChanged() override { Refresh(); }
    void Refresh();
    QString dataField_;
};

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast };

// Buttons that move the data source's set to its first, prior, next and last
// row; each is off where it would not move.
class TDBNavigator : public TControlOf<QWidget>, private db::TDataLink {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent, const QString& name = {});
    ~TDBNavigator() override;
    db::TDataSource* DataSource() const { return db::TDataLink::DataSource(); }
    void SetDataSource(db::TDataSource* source);
    void BtnClick(TNavigateBtn button);
    QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }

private:
    void ActiveChanged() override { UpdateButtons(); }
    void DataSetChanged() override { UpdateButtons(); }
    void RecordChanged() override { UpdateButtons(); }
    void UpdateButtons();
    QToolButton* buttons_[4] = {};
};

}  // namespace vcl
