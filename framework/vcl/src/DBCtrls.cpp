/*
 * Binds three widgets to a dataset through db::TDataLink: a browse-only table, a text label and a
 * row of four navigation buttons. Each looks its dataset up again through its data source whenever
 * it needs it, so a missing source or dataset leaves the widget blank or disabled. In the grid,
 * control runs both ways: link notifications rebuild the columns or move the selection, and a row
 * the user chooses is written back as the dataset's record number. The syncing_ flag keeps those
 * two directions from feeding each other. Record numbers count from 1, model rows from 0.
 */
#include "vcl/DBCtrls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "vcl/DataSetModel.h"
#include "vcl/Handler.h"

namespace vcl {

namespace {
db::TDataSet* DataSetOf(const db::TDataSource* source) { return source ? source->DataSet() : nullptr; }
}  // namespace

// --- TDBGrid ---------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent, const QString& name)
    : TControlOf<QTableView>(parent, name), model_(new DataSetModel(this)) {
    // Has to come before the currentRowChanged connection: setModel gives the view a new selection
    // model, and the connection is made on that object.
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { OnCurrentRowChanged(current.row()); });
    connect(this, &QAbstractItemView::clicked, this, [this] { FireGuarded(OnCellClick, this); });
    horizontalHeader()->setSectionsClickable(true);
    // The index passed on is the model's column. Hidden columns are not in the model, so it can
    // differ from the position in columns_.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (OnTitleClick) RunGuarded([&] { OnTitleClick(*this, column); });
    });
    // Puts the member's initial value into effect on the view; from here on dgMultiSelect decides
    // the selection mode.
    SetOptions(options_);
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(db::TDataSource* source) {
    db::TDataLink::SetDataSource(source);
    Rebuild();
}

// The grid owns the column through a unique_ptr, so the returned reference stays valid while more
// columns are added, until ClearColumns. The first column added switches the grid from the
// dataset's own visible fields to this explicit list.
TColumn& TDBGrid::AddColumn(const QString& fieldName, const QString& title, int width) {
    auto& column = *columns_.emplace_back(std::make_unique<TColumn>(fieldName));
    column.SetTitleCaption(title);
    column.SetWidth(width);
    Rebuild();
    return column;
}

// Ends the life of every TColumn handed out by AddColumn. With the list empty, Rebuild falls back
// to the dataset's visible fields.
void TDBGrid::ClearColumns() {
    columns_.clear();
    Rebuild();
}

int TDBGrid::VisibleColumnCount() const { return model_->columnCount(); }

QString TDBGrid::ShownTitle(int column) const {
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int TDBGrid::ShownWidth(int column) const { return columnWidth(column); }

QString TDBGrid::CellText(int row, int column) const {
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

// Null for an index out of range, and also for an explicit column that found no field in the
// dataset.
db::TField* TDBGrid::ShownField(int column) const {
    const auto& columns = model_->Columns();
    return column >= 0 && column < static_cast<int>(columns.size()) ? columns[column].field : nullptr;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
    options_ = options;
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    horizontalHeader()->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    // The table has a single switch for its grid, so either line option brings both kinds of line.
    setShowGrid((options & dgColLines) || (options & dgRowLines));
    // Tab moves between cells only where cells can be chosen; in a grid that
    // selects whole rows it leaves the grid, as from any other control.
    setTabKeyNavigation((options & dgTabs) && !(options & dgRowSelect));
    setSelectionBehavior((options & dgRowSelect) ? QAbstractItemView::SelectRows
                                                 : QAbstractItemView::SelectItems);
    setSelectionMode((options & dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    QPalette p = palette();
    // The Inactive colours serve while the grid is without the focus. One branch copies the active
    // highlight so the chosen row stays visible; the other uses the plain base and text colours,
    // so it blends in. The Active group is left alone, which lets the option be switched back
    // later.
    if (options & dgAlwaysShowSelection) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::Text));
    }
    setPalette(p);
    // Editing stays off whatever the options say: the grids only browse.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TDBGrid::SetBorderStyle(bool single) { setFrameStyle(single ? QFrame::StyledPanel : QFrame::NoFrame); }

// Takes the wider of content and title. With an average character of 7 pixels, a display width of
// 10 and a title 90 pixels wide, that is max(74, 94) = 94.
int TDBGrid::DefaultWidth(const db::TField& field) const {
    const int chars = std::max(field.DisplayWidth(), 1);
    const int byField = fontMetrics().averageCharWidth() * chars + 4;
    const int byTitle = fontMetrics().horizontalAdvance(field.DisplayLabel()) + 4;
    return std::max(byField, byTitle);
}

// Collects columns and widths in step, so widths[i] belongs to model column i and a hidden column
// is missing from both. Explicit columns are passed on even without a dataset, with a null field.
void TDBGrid::Rebuild() {
    db::TDataSet* ds = DataSetOf(DataSource());
    std::vector<DataSetModel::Column> shown;
    std::vector<int> widths;
    if (!columns_.empty()) {
        for (const auto& column : columns_) {
            if (!column->Visible())
                continue;
            db::TField* field = ds ? ds->FindField(column->FieldName().toStdString()) : nullptr;
            QString title = column->TitleCaption();
            if (title.isEmpty())
                title = field ? field->DisplayLabel() : column->FieldName();
            shown.push_back({field, title});
            // A negative width asks for the default: the field's own, or 64 pixels without a
            // field. A width of 0 is kept as given.
            widths.push_back(column->Width() >= 0 ? column->Width() : field ? DefaultWidth(*field) : 64);
        }
    } else if (ds) {
        shown = DataSetModel::VisibleColumns(*ds);
        for (const auto& c : shown)
            widths.push_back(DefaultWidth(*c.field));
    }
    // Replacing the model's contents can change the current row, which must not be taken for a
    // user's choice and written to the dataset. The widths follow SetDataSet because the sections
    // have to exist first.
    syncing_ = true;
    model_->SetDataSet(ds, std::move(shown));
    for (std::size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(static_cast<int>(i), widths[i]);
    baseWidths_ = std::move(widths);
    Stretch();
    syncing_ = false;
    // Comes after the flag is cleared because it sets and clears syncing_ itself; called any
    // earlier it would lift the guard too soon.
    SyncSelection();
}

// An index outside the current columns or an empty function means no stretching, and the widths
// then stay as they are.
void TDBGrid::SetStretchColumn(int column, std::function<int()> extra) {
    stretchColumn_ = column;
    stretchExtra_ = std::move(extra);
    Stretch();
}

void TDBGrid::Stretch() {
    if (stretchColumn_ < 0 || stretchColumn_ >= static_cast<int>(baseWidths_.size()) || !stretchExtra_)
        return;
    // At its own width first, so `extra` may measure the columns as they are without it.
    const int base = baseWidths_[std::size_t(stretchColumn_)];
    setColumnWidth(stretchColumn_, base);
    // A base of 120 with 80 extra gives 200. A negative extra counts as 0, so the column is not
    // squeezed below its base.
    setColumnWidth(stretchColumn_, base + std::max(stretchExtra_(), 0));
}

// Stretching starts again from the base width, so repeated resizing does not add up.
void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    Stretch();
}

void TDBGrid::SyncSelection() {
    db::TDataSet* ds = DataSetOf(DataSource());
    syncing_ = true;
    // Record 5 selects row 4. A record number of 0, or no active dataset, gives -1 and clears the
    // selection below.
    const int row = ds && ds->Active() ? static_cast<int>(ds->RecNo()) - 1 : -1;
    if (row >= 0 && row < model_->rowCount()) {
        // Keeps the column the user was in. Without a current cell the -1 becomes 0, and column 6
        // in a grid now 4 columns wide becomes 3.
        const int column = std::max(currentIndex().column(), 0);
        const QModelIndex index = model_->index(row, std::min(column, std::max(model_->columnCount() - 1, 0)));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        // Clearing the selection leaves the current index standing, so that is reset separately.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    syncing_ = false;
}

// Handles the user's moves only: while syncing_ is set the change came from the dataset, and -1
// means there is no current row left.
void TDBGrid::OnCurrentRowChanged(int row) {
    if (syncing_ || row < 0)
        return;
    // Moving the record can run handlers that destroy the grid, so this is checked before the
    // selection is touched again.
    QPointer<TDBGrid> self(this);
    RunGuarded([&] {
        db::TDataSet* ds = DataSetOf(DataSource());
        if (ds && ds->Active() && static_cast<std::size_t>(row) + 1 != ds->RecNo())
            ds->SetRecNo(static_cast<std::size_t>(row) + 1);
    });
    // After a failure the selection goes back to where the set is.
    if (self)
        SyncSelection();
}

// A rebuild sets the widths afresh, so columns the user dragged return to their computed size. A
// mere change of record avoids this by moving only the selection.
void TDBGrid::ActiveChanged() { Rebuild(); }
void TDBGrid::DataSetChanged() { Rebuild(); }
void TDBGrid::RecordChanged() { SyncSelection(); }

// The handler gets the key by reference and swallows it by setting it to 0. Any other new value
// has no effect on the table, which receives the original event. Keys without a virtual code
// bypass the handler.
void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        int key = VirtualKeyFromQt(event->key());
        if (key != 0) {
            const TShiftState shift = ShiftStateFromQt(event->modifiers());
            QPointer<TDBGrid> self(this);
            RunGuarded([&] { OnKeyDown(this, key, shift); });
            if (!self || key == 0)
                return;
        }
    }
    QTableView::keyPressEvent(event);
}

// Fires wherever the double click lands, also below the last row, so a handler that needs a record
// has to check for one.
void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    FireGuarded(OnDblClick, this);
}

// --- TDBText ---------------------------------------------------------------

TDBText::TDBText(QWidget* parent, const QString& name) : TControlOf<QLabel>(parent, name) {}
TDBText::~TDBText() = default;

void TDBText::SetDataSource(db::TDataSource* source) {
    db::TDataLink::SetDataSource(source);
    Refresh();
}

void TDBText::SetDataField(const QString& field) {
    dataField_ = field;
    Refresh();
}

// An inactive or empty dataset shows blank text even when the field exists, since there is no
// current record to read.
void TDBText::Refresh() {
    db::TDataSet* ds = DataSetOf(DataSource());
    db::TField* field = ds && !dataField_.isEmpty() ? ds->FindField(dataField_.toStdString()) : nullptr;
    setText(field && ds->Active() && !ds->IsEmpty() ? field->DisplayText() : QString());
}

// --- TDBNavigator ------------------------------------------------------------

TDBNavigator::TDBNavigator(QWidget* parent, const QString& name) : TControlOf<QWidget>(parent, name) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    struct Look {
        QStyle::StandardPixmap icon;
        const char* hint;
        const char* suffix;
    };
    // The order must match the values of TNavigateBtn: the loop index is cast to that type, and
    // UpdateButtons finds the buttons by its names.
    const Look looks[4] = {
        {QStyle::SP_MediaSkipBackward, "Primeiro", "First"},
        {QStyle::SP_MediaSeekBackward, "Anterior", "Prior"},
        {QStyle::SP_MediaSeekForward, "Próximo", "Next"},
        {QStyle::SP_MediaSkipForward, "Último", "Last"},
    };
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(name + QString::fromLatin1(looks[i].suffix));
        button->setIcon(style()->standardIcon(looks[i].icon));
        button->setToolTip(QString::fromUtf8(looks[i].hint));
        button->setAutoRaise(true);
        // A click leaves the focus in the control that has it, so using the navigator raises no
        // exit or enter event there.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        const auto which = static_cast<TNavigateBtn>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { RunGuarded([&] { BtnClick(which); }); });
        buttons_[i] = button;
    }
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetDataSource(db::TDataSource* source) {
    db::TDataLink::SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    db::TDataSet* ds = DataSetOf(DataSource());
    if (!ds || !ds->Active())
        return;
    switch (button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
    }
}

// At record 1 of 3 only next and last are enabled. A single record, or no rows at all, disables
// all four.
void TDBNavigator::UpdateButtons() {
    db::TDataSet* ds = DataSetOf(DataSource());
    const bool rows = ds && ds->Active() && !ds->IsEmpty();
    const std::size_t recNo = rows ? ds->RecNo() : 0;
    const std::size_t count = rows ? ds->RecordCount() : 0;
    buttons_[nbFirst]->setEnabled(rows && recNo > 1);
    buttons_[nbPrior]->setEnabled(rows && recNo > 1);
    buttons_[nbNext]->setEnabled(rows && recNo < count);
    buttons_[nbLast]->setEnabled(rows && recNo < count);
}

}  // namespace vcl
