/*
 * Shows the monthly chart with two lines of text under it, and ties it to the screen's list in
 * both directions. Redraw recomputes the months from the list, replaces the chart and forgets the
 * choice. Mark only highlights a month and describes it, while MostraMes also moves the list to
 * that month's first row. Left, Right, Home and End go through Mark, so browsing leaves the list
 * where it is; a click, Enter or Space goes through MostraMes. The index in chosen_ refers to
 * months_ and holds until the next Redraw.
 */
#include "PeriodChartWindow.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Cli_rec22000.h"
#include "FollowingLink.h"
#include "Totals.h"
#include "frm/Help.h"
#include "ger/AmountText.h"
#include "vcl/Handler.h"

namespace {
QString Amount(long long cents) { return ger::FormatAmount(double(cents) / 100.0); }
}  // namespace

TfrmGrafico::TfrmGrafico(TfrmRenegociacao& screen)
    : vcl::TForm(nullptr, QStringLiteral("frmGrafico")), screen_(screen) {
    SetCaption(QStringLiteral("Gráfico do período - Empresa %1 - %2")
                   .arg(screen.medCdEmpresa->Text(), screen.edtNmEmpresa->Text()));
    SetClientSize(780, 500);
    chvPeriodo = new QChartView(this);
    chvPeriodo->setObjectName(QStringLiteral("chvPeriodo"));
    chvPeriodo->setRenderHint(QPainter::Antialiasing);
    chvPeriodo->setFocusPolicy(Qt::StrongFocus);
    // The filter sees the view's keys before the view does, which would otherwise use the arrows
    // for scrolling.
    chvPeriodo->installEventFilter(this);
    lblMes = new vcl::TLabel(this, QStringLiteral("lblMes"));
    lblTotais = new vcl::TLabel(this, QStringLiteral("lblTotais"));
    lblTotais->SetBold(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(chvPeriodo, 1);
    column->addWidget(lblMes);
    column->addWidget(lblTotais);
    SetActiveControl(chvPeriodo);

    auto* leave = new QAction(this);
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    leave->setShortcutContext(Qt::WindowShortcut);
    connect(leave, &QAction::triggered, this, [this] { vcl::RunGuarded([this] { Close(); }); });
    addAction(leave);
    frm::BindHelpKey(this, [] { return QStringLiteral("REC22000-grafico"); });

    // Created after the view and the labels, because its callback, Redraw, writes to all three.
    link_ = std::make_unique<TFollowingLink>(screen.dtsPadrao, [this] { Redraw(); }, [] {});
    Redraw();
}

// Defined here because the unique_ptr needs the complete TFollowingLink to destroy it, and the
// header only declares that class.
TfrmGrafico::~TfrmGrafico() = default;

void TfrmGrafico::FormClose(QObject* sender, vcl::TCloseAction& action) {
    vcl::TForm::FormClose(sender, action);
    // Closing frees the window, which clears the QPointer held by ShowPeriodChart's caller, so the
    // next opening builds a new one.
    action = vcl::caFree;
    // The keyboard goes back to the screen, where it was before.
    screen_.BringToFront();
    screen_.window()->activateWindow();
    // Without a remembered control, the focus goes to dbgPadrao.
    QWidget* back = screen_.lastFocus ? screen_.lastFocus.data() : screen_.dbgPadrao;
    back->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmGrafico::Redraw() {
    months_ = MonthlyTotals(*screen_.cdsRenegociacao);
    // An index into the previous months means nothing for the new ones, and the new chart starts
    // with no bar selected.
    chosen_ = -1;
    QChart* chart = NewPeriodChart(months_);
    // The cast relies on NewPeriodChart adding a single series, a QBarSeries.
    auto* series = static_cast<QBarSeries*>(chart->series().constFirst());
    // Connected anew on each redraw, since the series belongs to its chart and goes away with it.
    connect(series, &QBarSeries::clicked, this,
            [this](int index, QBarSet*) { vcl::RunGuarded([&] { MostraMes(index); }); });
    // setChart() hands ownership of the previous chart back to the caller, so it is fetched first
    // and deleted once the new one is in place.
    QChart* old = chvPeriodo->chart();
    chvPeriodo->setChart(chart);
    delete old;

    long long replaced = 0, generated = 0;
    int count = 0;
    for (const TMonthTotals& m : months_) replaced += m.replacedCents, generated += m.generatedCents, count += m.count;
    lblTotais->SetCaption(
        months_.empty() ? QString()
                        : QStringLiteral("Total substituído: %1    Total gerado: %2    Diferença: %3 (%4)")
                              .arg(Amount(replaced), Amount(generated), Amount(generated - replaced),
                                   DifferenceMeaning(double(generated - replaced) / 100.0)));
    // Chained arg() calls fill the lowest numbers still left: the count takes %1, then the two
    // month labels take %2 and %3.
    lblMes->SetCaption(months_.empty()
                           ? QStringLiteral("Nenhuma renegociação listada.")
                           : QStringLiteral("%1 renegociação(ões) de %2 a %3. Setas escolhem o mês; Enter mostra sua "
                                            "primeira renegociação na lista.")
                                 .arg(count)
                                 .arg(MonthLabel(months_.front().month), MonthLabel(months_.back().month)));
}

void TfrmGrafico::Mark(int index) {
    if (index < 0 || index >= int(months_.size())) return;
    auto* series = static_cast<QBarSeries*>(chvPeriodo->chart()->series().constFirst());
    // Both sets are cleared and marked at the same index, so the two bars of one month, and no
    // others, stand out.
    for (QBarSet* set : series->barSets()) {
        set->deselectAllBars();
        set->setBarSelected(index, true);
    }
    chosen_ = index;
    const TMonthTotals& m = months_[std::size_t(index)];
    lblMes->SetCaption(m.count == 0 ? QStringLiteral("%1: nenhuma renegociação.").arg(MonthLabel(m.month))
                                    : QStringLiteral("%1: %2 renegociação(ões), substituído %3, gerado %4.")
                                          .arg(MonthLabel(m.month))
                                          .arg(m.count)
                                          .arg(Amount(m.replacedCents), Amount(m.generatedCents)));
}

void TfrmGrafico::MostraMes(int index) {
    if (index < 0 || index >= int(months_.size())) return;
    Mark(index);
    // An empty month keeps firstRow at 0, which would wrongly send the list to its first record.
    if (months_[std::size_t(index)].count == 0) return;  // nothing of that month to show
    // firstRow counts from 0 and SetRecNo from 1, so row 4 becomes record 5.
    const std::size_t row = months_[std::size_t(index)].firstRow;
    // The list's move loads that renegotiation's accounts, as any move does.
    screen_.cdsRenegociacao->SetRecNo(row + 1);
}

bool TfrmGrafico::eventFilter(QObject* watched, QEvent* event) {
    // With no months to choose from, the keys take their usual way through the form.
    if (watched == chvPeriodo && event->type() == QEvent::KeyPress && !months_.empty()) {
        const int last = int(months_.size()) - 1;
        // With nothing chosen, Left starts at the newest month and Right at the oldest. After that
        // a step stops at the ends: of 12 months, Right on index 11 stays on 11 and Left on 0
        // stays on 0.
        const int from = chosen_ < 0 ? 0 : chosen_;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left: Mark(chosen_ < 0 ? last : std::max(from - 1, 0)); return true;
        case Qt::Key_Right: Mark(chosen_ < 0 ? 0 : std::min(from + 1, last)); return true;
        case Qt::Key_Home: Mark(0); return true;
        case Qt::Key_End: Mark(last); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The key is consumed even when no month is chosen, and then does nothing.
            if (chosen_ >= 0) vcl::RunGuarded([this] { MostraMes(chosen_); });
            return true;
        default: break;
        }
    }
    return vcl::TForm::eventFilter(watched, event);
}

void ShowPeriodChart(TfrmRenegociacao& screen, QPointer<TfrmGrafico>& window) {
    if (!window) {
        window = vcl::CreateForm<TfrmGrafico>(&screen, screen);
        // Over the main window, as its dialogs open.
        const QRect over = screen.window()->frameGeometry();
        // Half the window's size is taken from the centre point: a window of 780 by 500 starts 390
        // to the left of it and 250 above.
        window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->Show();
    window->BringToFront();
}
