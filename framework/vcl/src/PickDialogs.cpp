/*
 * Shows the rows of a data set in a searchable table where the person picks one row or ticks
 * several. The data set's model feeds the table through PickFilterModel, which leaves out rows
 * that do not match the search and adds the check boxes. Ticks are stored by source row, so they
 * survive a change of search, and the results are source rows too, not positions on screen. The
 * search box keeps the focus while eventFilter passes the moving keys on to the table.
 */
#include "PickDialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "db/DataSet.h"
#include "vcl/HelpKey.h"
#include "vcl/SearchText.h"

namespace vcl {

PickFilterModel::PickFilterModel(bool checkable, QObject* parent)
    : QSortFilterProxyModel(parent), checkable_(checkable) {}

void PickFilterModel::SetSearch(const QString& text) {
    search_ = text;
    invalidateFilter();
}

bool PickFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // The key is tested, not the raw text, so a search that reduces to nothing shows every row.
    if (SearchKey(search_).isEmpty())
        return true;
    const auto* source = sourceModel();
    // One matching column is enough to keep the row.
    for (int c = 0; c < source->columnCount(sourceParent); ++c)
        if (SearchFinds(source->index(sourceRow, c, sourceParent).data().toString(), search_))
            return true;
    return false;
}

QVariant PickFilterModel::data(const QModelIndex& index, int role) const {
    // Ticks live here and not in the source model. If the search leaves source row 7 as the first
    // visible row, ticking that row stores 7.
    if (checkable_ && role == Qt::CheckStateRole && index.column() == 0)
        return ticked.count(mapToSource(index).row()) ? Qt::Checked : Qt::Unchecked;
    return QSortFilterProxyModel::data(index, role);
}

bool PickFilterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (checkable_ && role == Qt::CheckStateRole && index.column() == 0) {
        const int row = mapToSource(index).row();
        if (value.toInt() == Qt::Checked)
            ticked.insert(row);
        else
            ticked.erase(row);
        // Tells the view to redraw the box.
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    return QSortFilterProxyModel::setData(index, value, role);
}

Qt::ItemFlags PickFilterModel::flags(const QModelIndex& index) const {
    auto f = QSortFilterProxyModel::flags(index);
    // Without this flag the view would draw the box but not let the person toggle it.
    if (checkable_ && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

PickDialog::PickDialog(const QString& title, db::TDataSet* dataSet, bool multiple,
                       const std::vector<std::size_t>& preselected)
    : model_(new DataSetModel(this)), filter_(new PickFilterModel(multiple, this)),
      search_(new QLineEdit(this)), view_(new QTableView(this)), multiple_(multiple) {
    setObjectName(multiple ? QStringLiteral("frmPesquisaLista") : QStringLiteral("frmPesquisa"));
    setWindowTitle(title);
    // Without a data set the dialog opens with an empty list.
    if (dataSet)
        model_->SetDataSet(dataSet, DataSetModel::VisibleColumns(*dataSet));
    filter_->setSourceModel(model_);
    // These are source rows, as PickedRows returns them, so an earlier answer can be passed in
    // again.
    for (std::size_t row : preselected)
        filter_->ticked.insert(static_cast<int>(row));

    search_->setObjectName(QStringLiteral("edtProcura"));
    search_->setPlaceholderText(QStringLiteral("Digite para procurar"));
    view_->setObjectName(QStringLiteral("dbgPesquisa"));
    view_->setModel(filter_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // This stops editing of the cells; the check boxes can still be toggled.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->resizeColumnsToContents();
    // Starting on the first row gives PickedRow an answer even if the person confirms at once.
    if (filter_->rowCount() > 0)
        view_->selectRow(0);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(multiple ? QStringLiteral("Confirmar") : QStringLiteral("Selecionar"),
                                  QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Procurar:"), this));
    top->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_);
    if (multiple) {
        auto* bulk = new QHBoxLayout();
        auto* all = new QPushButton(QStringLiteral("Marcar todos"), this);
        auto* none = new QPushButton(QStringLiteral("Desmarcar todos"), this);
        // An auto-default button would take Enter while it has the focus, in place of the confirm
        // button.
        all->setAutoDefault(false);
        none->setAutoDefault(false);
        connect(all, &QPushButton::clicked, this, [this] { SetAllTicked(true); });
        connect(none, &QPushButton::clicked, this, [this] { SetAllTicked(false); });
        bulk->addWidget(all);
        bulk->addWidget(none);
        bulk->addStretch();
        layout->addLayout(bulk);
    }
    layout->addWidget(buttons);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->SetSearch(text);
        // The current row may have been filtered out, so the selection moves to the first match.
        // With no match there is no current row, and PickedRow returns nothing.
        if (filter_->rowCount() > 0)
            view_->selectRow(0);
    });
    // Where rows are ticked, a double click must not close the dialog.
    if (!multiple)
        connect(view_, &QTableView::doubleClicked, this, &QDialog::accept);
    // Typing searches while the arrows move through what it found.
    search_->installEventFilter(this);
    BindHelpKey(this, [] { return QStringLiteral("pesquisa"); });
    resize(560, 380);
}

bool PickDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The event goes straight to the table without moving the focus, and returning
                // true keeps the search box from handling it as well.
                QCoreApplication::sendEvent(view_, event);
                return true;
            case Qt::Key_Space:
                // In the list-picking window Space ticks the row, as in the list.
                if (multiple_ && search_->text().isEmpty()) {
                    QCoreApplication::sendEvent(view_, event);
                    return true;
                }
                break;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Ticks on rows hidden by the search stay as they are: with 10 rows of which 3 are shown, clearing
// touches those 3. Ticking does not change the filter, so the row numbers hold still during the
// loop.
void PickDialog::SetAllTicked(bool on) {
    // Only the rows the search shows, as the person sees them.
    for (int r = 0; r < filter_->rowCount(); ++r)
        filter_->setData(filter_->index(r, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

std::optional<std::size_t> PickDialog::PickedRow() const {
    const QModelIndex current = view_->currentIndex();
    // No current row, for example when the search found nothing.
    if (!current.isValid())
        return std::nullopt;
    return static_cast<std::size_t>(filter_->mapToSource(current).row());
}

// Includes ticked rows that the search is hiding at the moment.
std::vector<std::size_t> PickDialog::PickedRows() const {
    return {filter_->ticked.begin(), filter_->ticked.end()};
}

}  // namespace vcl
