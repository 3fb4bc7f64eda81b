/*
 * Wires the history screen's added commands: menu items, shortcuts, a context menu shared by three
 * grids, and the handlers behind them. DefineExtras builds the helper objects in dependency order,
 * and the command object then connects menu item, popup item and shortcut to one handler each.
 * Habilita is the single place that decides what is enabled; it runs when the list model resets,
 * when the company name changes and before the popup opens.
 */
#include "ScreenExtras.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "Cli_rec22000.h"
#include "DeletionHistoryDialog.h"
#include "ExportCommand.h"
#include "ListCollection.h"
#include "PeriodChartWindow.h"
#include "ReportCommand.h"
#include "SaveLocation.h"
#include "ScreenLayout.h"
#include "Sorting.h"
#include "Totals.h"

using vcl::TMenuItem;

// The order matters: the totals' constructor takes the caption strip out of `layout`, so the
// layout must exist first. Each sorting object makes its grid its QObject parent and is deleted
// with it, which is why no pointer is kept.
void TfrmRenegociacao::DefineExtras() {
    layout = new TRenegociacaoLayout(*this);
    totais = new TRenegociacaoTotals(*this);
    for (vcl::TDBGrid* grid : {dbgPadrao, dbgContaOrigem, dgbContaOriginada})
        new TGridSorting(*grid);
    comandos = new TRenegociacaoComandos(*this);
}

TRenegociacaoComandos::TRenegociacaoComandos(TfrmRenegociacao& screen) : QObject(&screen), screen_(screen) {
    setObjectName(QStringLiteral("comandos"));
    // After every item the definition puts in the menu, so theirs keep their places.
    N4 = new TMenuItem(&screen, QStringLiteral("N4"), QStringLiteral("-"));
    mnuExportar = new TMenuItem(&screen, QStringLiteral("mnuExportar"), QStringLiteral("E&xportar…"));
    mnuRelatorio = new TMenuItem(&screen, QStringLiteral("mnuRelatorio"), QStringLiteral("&Relatório…"));
    mnuExclusoes = new TMenuItem(&screen, QStringLiteral("mnuExclusoes"), QStringLiteral("Excl&usões…"));
    mnuGrafico = new TMenuItem(&screen, QStringLiteral("mnuGrafico"), QStringLiteral("&Gráfico do período…"));
    // The separator N4 is added first, so it divides the defined items from these four.
    for (TMenuItem* item : {N4, mnuExportar, mnuRelatorio, mnuExclusoes, mnuGrafico}) screen.mnuManutencao->Add(item);
    struct Command {
        TMenuItem* item;
        vcl::TShortCut keys;
        const char* hint;
    };
    const Command commands[] = {
        {mnuExportar, vcl::ShortCut('E', vcl::ssCtrl), "Grava a lista e as contas numa planilha (Ctrl+E)"},
        {mnuRelatorio, vcl::ShortCut('R', vcl::ssCtrl),
         "Extrato da renegociação atual ou da lista, em PDF ou na impressora (Ctrl+R)"},
        {mnuExclusoes, vcl::ShortCut(vcl::VK_DELETE, vcl::ssCtrl | vcl::ssShift),
         "Renegociações da empresa excluídas no período (Ctrl+Shift+Del)"},
        {mnuGrafico, vcl::ShortCut('G', vcl::ssCtrl),
         "Valores substituídos e gerados da lista, mês a mês, num gráfico (Ctrl+G)"},
    };
    // The hints hold accented text in plain char literals, hence the UTF-8 conversion.
    for (const Command& c : commands) {
        c.item->SetShortCut(c.keys);
        c.item->SetHint(QString::fromUtf8(c.hint));
    }
    mnuExportar->OnClick = [this](QObject* s) { mnuExportarClick(s); };
    mnuRelatorio->OnClick = [this](QObject* s) { mnuRelatorioClick(s); };
    mnuExclusoes->OnClick = [this](QObject* s) { mnuExclusoesClick(s); };
    mnuGrafico->OnClick = [this](QObject* s) { mnuGraficoClick(s); };

    ppmGrade = new vcl::TPopupMenu(this, QStringLiteral("ppmGrade"));
    ppmExportar = new TMenuItem(ppmGrade, QStringLiteral("ppmExportar"), QStringLiteral("E&xportar…"));
    ppmRelatorio = new TMenuItem(ppmGrade, QStringLiteral("ppmRelatorio"), QStringLiteral("&Relatório…"));
    ppmGrafico = new TMenuItem(ppmGrade, QStringLiteral("ppmGrafico"), QStringLiteral("&Gráfico do período…"));
    ppmGrade->Add(ppmExportar);
    ppmGrade->Add(ppmRelatorio);
    ppmGrade->Add(ppmGrafico);
    // The same keys as in "Manutenção", shown here too.
    for (auto [popup, item] : {std::pair{ppmExportar, mnuExportar}, std::pair{ppmRelatorio, mnuRelatorio},
                               std::pair{ppmGrafico, mnuGrafico}}) {
        // Copied from the main menu items, so this loop has to come after the one that sets their
        // shortcuts and hints.
        popup->SetShortCut(item->ShortCut());
        popup->SetHint(item->Hint());
    }
    ppmExportar->OnClick = [this](QObject* s) { mnuExportarClick(s); };
    ppmRelatorio->OnClick = [this](QObject* s) { mnuRelatorioClick(s); };
    ppmGrafico->OnClick = [this](QObject* s) { mnuGraficoClick(s); };
    ppmGrade->OnPopup = [this](QObject*) { Habilita(); };
    // The requested position arrives in the coordinates of the grid's viewport, not of the grid,
    // whose headers would otherwise shift the menu. The event filter adds the keyboard route to
    // the same popup.
    for (vcl::TDBGrid* grid : {screen.dbgPadrao, screen.dbgContaOrigem, screen.dgbContaOriginada}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& at) { PopupOn(grid, grid->viewport()->mapToGlobal(at)); });
        grid->installEventFilter(this);
    }
    // The list grid shows every opening, closing and load of the list.
    connect(screen.dbgPadrao->model(), &QAbstractItemModel::modelReset, this, [this] { Habilita(); });
    // OnPopup alone would not do: a shortcut can be pressed without any menu being opened, so the
    // enabled state must be current beforehand.
    connect(screen.edtNmEmpresa, &QLineEdit::textChanged, this, [this] { Habilita(); });
    Habilita();
}

// Sets both copies of each list command together, so menu and popup can't disagree. The deletion
// history depends on the company name instead of the rows, and so stays available when the list is
// empty.
void TRenegociacaoComandos::Habilita() {
    const bool rows = !screen_.cdsRenegociacao->IsEmpty();
    for (TMenuItem* item : {mnuExportar, mnuRelatorio, mnuGrafico, ppmExportar, ppmRelatorio, ppmGrafico})
        item->SetEnabled(rows);
    mnuExclusoes->SetEnabled(!screen_.edtNmEmpresa->Text().isEmpty());
}

void TRenegociacaoComandos::PopupOn(QWidget*, QPoint at) {
    Habilita();
    ppmGrade->Popup(at.x(), at.y());
}

bool TRenegociacaoComandos::eventFilter(QObject* watched, QEvent* event) {
    // Shift+F10 and the Menu key open the context menu from the keyboard.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) ||
            (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)) {
            auto* grid = static_cast<QWidget*>(watched);
            // There is no mouse position to use, so the menu opens a third of the way into the
            // grid: a grid of 600 by 300 gives the point (200, 100).
            PopupOn(grid, grid->mapToGlobal(QPoint(grid->width() / 3, grid->height() / 3)));
            // Returning true consumes the key, so the grid does not handle it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TRenegociacaoComandos::mnuExportarClick(QObject*) {
    // The collector captures `source` by reference, so it may run only until this method returns.
    const TListSource source = ListSourceOf(screen_);
    SaveExport(&screen_, DatedFileName(QStringLiteral("renegociacoes"), screen_.medCdEmpresa->Text(), QStringLiteral(".xlsx")),
               [&source](TWorkProgress& progress) { return CollectList(source, progress); });
}

void TRenegociacaoComandos::mnuRelatorioClick(QObject*) { RunReport(screen_); }

void TRenegociacaoComandos::mnuExclusoesClick(QObject*) { ShowDeletionHistory(screen_); }

// `grafico` is a QPointer and turns null by itself when the chart window is destroyed, so a closed
// window leaves no dangling pointer here.
void TRenegociacaoComandos::mnuGraficoClick(QObject*) { ShowPeriodChart(screen_, grafico); }
