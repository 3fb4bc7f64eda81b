// "Gráfico do período…": months and amounts from the loaded list, the window
// that follows the list, a click or Enter on a month, pt_BR labels.
#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QValueAxis>

#include "MenuSupport.h"
#include "ModuleFixture.h"
#include "PeriodChart.h"
#include "PeriodChartWindow.h"
#include "ScreenExtras.h"
#include "db/Packet.h"
#include "ger/AmountText.h"

namespace moduletest {
namespace {

// One renegotiation as the tests describe it, with amounts in currency units; MonthlyTotals
// reports them in cents.
struct ListRow {
    rtl::TDateTime when;
    double replaced, generated;
};

// Builds a list packet that keeps the order given, so a row's index here is its index in the
// loaded list. The client code stays empty.
rtl::Bytes ListOf(const std::vector<ListRow>& rows) {
    db::PacketWriter packet({{"DTHISTRENEGOFIN", db::FieldType::DateTime},
                             {"NMRAZSOCCLIE", db::FieldType::String, 50},
                             {"CDCLIENTE", db::FieldType::String, 21},
                             {"NRSEQHISTRENEGO", db::FieldType::String, 10},
                             {"VRSUBSTITUIDO", db::FieldType::Float},
                             {"VRGERADO", db::FieldType::Float}});
    int n = 0;
    for (const ListRow& r : rows) {
        packet.DateTime(r.when);
        packet.Text("Cliente " + std::to_string(n));
        packet.Text("");
        // The increment comes after the name is written, so the first row is "Cliente 0" with
        // sequence "1".
        packet.Text(std::to_string(++n));
        packet.Float(r.replaced);
        packet.Float(r.generated);
    }
    return packet.Finish();
}

// Feeds a list that is out of date order, with two months of two rows, one of a single row and a
// gap, so that sorting, summing, gap filling and first-row tracking each show up in the result.
TEST(PeriodChartData, EveryMonthComesOldestFirstWithItsSumsAndItsFirstRowInTheList) {
    using rtl::TDateTime;
    QObject owner;
    db::TClientDataSet list(&owner);
    EXPECT_TRUE(MonthlyTotals(list).empty()) << "a closed list has no months";
    // In the list's order, not by date: the first row of a month is the one the list shows first.
    list.SetData(ListOf({{TDateTime::FromDateTime(2026, 3, 20, 10, 0, 0), 100.10, 110.11},
                         {TDateTime::FromDateTime(2025, 12, 31, 23, 59, 59), 0.1, 0.2},
                         {TDateTime::FromDateTime(2026, 3, 1, 8, 0, 0), 0.2, 0.1},
                         {TDateTime::FromDateTime(2026, 1, 15, 9, 0, 0), 1000, 1020.5},
                         {TDateTime::FromDateTime(2025, 12, 1, 0, 0, 0), 0.2, 0.1}}));
    // Amounts are in cents and firstRow counts from zero. December adds 0.1 and 0.2 to 30 cents, a
    // sum that is inexact in doubles. Its firstRow is 1, not 4, although row 4 has the earlier
    // date. March adds 100.10 and 0.2 to 10030. December's rows sit on the month's first and last
    // second, so both edges must fall inside it.
    const struct {
        QDate month;
        long long replaced, generated;
        int count;
        std::size_t firstRow;
        const char* label;
    } want[] = {
        {QDate(2025, 12, 1), 30, 30, 2, 1, "dez/2025"},
        {QDate(2026, 1, 1), 100000, 102050, 1, 3, "jan/2026"},
        {QDate(2026, 2, 1), 0, 0, 0, 0, "fev/2026"},  // none, in its place on the calendar
        {QDate(2026, 3, 1), 10030, 11021, 2, 0, "mar/2026"},
    };
    const std::vector<TMonthTotals> months = MonthlyTotals(list);
    // Has to stop the test on a mismatch, because the loop indexes both sequences by the same
    // position.
    ASSERT_EQ(months.size(), std::size(want));
    for (std::size_t i = 0; i < months.size(); ++i) {
        SCOPED_TRACE(want[i].label);
        EXPECT_EQ(months[i].month, want[i].month);
        EXPECT_EQ(months[i].replacedCents, want[i].replaced);
        EXPECT_EQ(months[i].generatedCents, want[i].generated);
        EXPECT_EQ(months[i].count, want[i].count);
        EXPECT_EQ(months[i].firstRow, want[i].firstRow);
        EXPECT_EQ(MonthLabel(months[i].month), QString::fromLatin1(want[i].label));
    }
    // May has no row in the table above, so its label is checked here on its own.
    EXPECT_EQ(MonthLabel(QDate(2026, 2, 1)), QStringLiteral("fev/2026"));
    EXPECT_EQ(MonthLabel(QDate(2026, 5, 1)), QStringLiteral("mai/2026"));
}

class PeriodChartTest : public ModuleTest {
protected:
    // The cast is unchecked: it relies on the chart's first series being the bar series.
    static QBarSeries& Series(TfrmGrafico& window) {
        return *static_cast<QBarSeries*>(window.chvPeriodo->chart()->series().constFirst());
    }
    // The months the chart draws, by name, and their bars: as many as months.
    static QStringList Categories(TfrmGrafico& window) {
        QStringList names;
        // Names come from the window's own totals and bar counts from the drawn series, so a chart
        // that lags behind its totals fails here.
        for (const TMonthTotals& m : window.Meses()) names << MonthLabel(m.month);
        for (QBarSet* set : Series(window).barSets()) EXPECT_EQ(set->count(), names.size());
        return names;
    }
    // Clicks the bar of set `set` of month `month`, as the person does.
    static void ClickBar(TfrmGrafico& window, int month, int set) {
        QChart* chart = window.chvPeriodo->chart();
        QBarSet* bars = Series(window).barSets().at(set);
        const double offset = set == 0 ? -0.2 : 0.2;  // the two bars of a month, left and right of its middle
        // A month's position on the axis is its index, and half the bar's value is a point inside
        // the bar. For month 4, set 1 and a value of 1000 that is (4.2, 500). A month with a zero
        // amount has no bar to hit.
        const QPointF inScene = chart->mapToPosition(QPointF(month + offset, bars->at(month) / 2), &Series(window));
        // The chart position is taken as a scene point and turned into view coordinates, because
        // the click goes to the viewport, which is what receives mouse events in a graphics view.
        const QPoint at = window.chvPeriodo->mapFromScene(inScene);
        QTest::mouseClick(window.chvPeriodo->viewport(), Qt::LeftButton, {}, at);
        FlushEvents();
    }
    // Months and sums of the company's list, from the database itself.
    static std::map<QDate, std::pair<long long, long long>> MonthsOfCompany() {
        // The upper bound is exclusive and one day past the period set in ScreenWithCompanyList,
        // so that renegotiations made at any hour of 31/12/2026 count.
        const db::RowTable rows = Query(
            "SELECT DTHISTRENEGOFIN, VRSUBSTITUIDO, VRGERADO FROM HISTRENEGOFIN WHERE CDEMPRESA = '01' AND"
            " DTHISTRENEGOFIN >= ? AND DTHISTRENEGOFIN < ?",
            {rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2027, 1, 1)});
        // Keyed by the first day of the month, so iteration runs oldest first, the order expected
        // of the chart.
        std::map<QDate, std::pair<long long, long long>> months;
        for (std::size_t r = 0; r < rows.RowCount(); ++r) {
            const rtl::CalendarDate d = rows.DateTime(r, 0).ToDate();
            auto& m = months[QDate(d.year, d.month, 1)];
            // Each amount is rounded to cents before adding, which keeps the sums exact integers.
            // The first of the pair is the replaced amount, the second the generated one.
            m.first += std::llround(rows.Float(r, 1) * 100);
            m.second += std::llround(rows.Float(r, 2) * 100);
        }
        // The months in between, without renegotiations, in their places.
        for (QDate m = months.begin()->first; m < months.rbegin()->first; m = m.addMonths(1)) months[m];
        return months;
    }
};

// Compares the window with sums queried straight from the database, so an error in the list or in
// the monthly totals cannot hide by appearing on both sides.
TEST_F(PeriodChartTest, OpensFromTheMenuWithTheListsMonthsAndAmounts) {
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    ChooseFromMenu(screen, screen.comandos->mnuGrafico);
    ASSERT_TRUE(screen.comandos->grafico);
    TfrmGrafico& window = *screen.comandos->grafico;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Caption(), QStringLiteral("Gráfico do período - Empresa 01 - %1").arg(screen.edtNmEmpresa->Text()));
    const auto months = MonthsOfCompany();
    ASSERT_GT(months.size(), 3u);
    QStringList labels;
    for (const auto& [month, sums] : months) labels << MonthLabel(month);
    EXPECT_EQ(Categories(window), labels);
    // Set 0 is the replaced amount and set 1 the generated one; ClickBar's left and right offsets
    // depend on this order.
    QBarSet* replaced = Series(window).barSets().at(0);
    QBarSet* generated = Series(window).barSets().at(1);
    EXPECT_EQ(replaced->label(), QStringLiteral("Substituído"));
    EXPECT_EQ(generated->label(), QStringLiteral("Gerado"));
    int i = 0;
    long long allReplaced = 0, allGenerated = 0;
    for (const auto& [month, sums] : months) {
        // Bars hold currency units as doubles, so they are rounded back to cents and compared as
        // integers.
        EXPECT_EQ(std::llround(replaced->at(i) * 100), sums.first) << i;
        EXPECT_EQ(std::llround(generated->at(i) * 100), sums.second) << i;
        allReplaced += sums.first, allGenerated += sums.second, ++i;
    }
    // Only the start of the caption is compared, which leaves whatever follows the two totals
    // open.
    EXPECT_TRUE(window.lblTotais->Caption().startsWith(
        QStringLiteral("Total substituído: %1    Total gerado: %2")
            .arg(ger::FormatAmount(double(allReplaced) / 100), ger::FormatAmount(double(allGenerated) / 100))))
        << window.lblTotais->Caption().toStdString();

    // The value axis speaks Brazilian: 1.234,56.
    window.show();
    // Pending events are run so that the axis labels are laid out before their texts are collected
    // from the scene.
    FlushEvents();
    QStringList axisTexts;
    for (QGraphicsItem* item : window.chvPeriodo->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) axisTexts << text->toPlainText();
    // At least one thousands group is required: "1.234,56" matches but "500,00" does not, so a
    // match proves both separators.
    const QRegularExpression brazilian(QStringLiteral("^\\d{1,3}(\\.\\d{3})+,\\d{2}$"));
    EXPECT_TRUE(std::any_of(axisTexts.begin(), axisTexts.end(), [&](const QString& t) { return brazilian.match(t).hasMatch(); }))
        << axisTexts.join(" | ").toStdString();
    // Years of months: a name every quarter, under the month it starts.
    ASSERT_GT(labels.size(), 24) << "the seeded list spans years";
    // QBarCategoryAxis does not derive from QCategoryAxis, so this cast gives null if the chart
    // still uses the one-name-per-month axis that a short list gets.
    auto* quarters = qobject_cast<QCategoryAxis*>(window.chvPeriodo->chart()->axes(Qt::Horizontal).constFirst());
    ASSERT_NE(quarters, nullptr);
    ASSERT_GE(quarters->categoriesLabels().size(), 2);
    EXPECT_EQ(quarters->categoriesLabels()[0], labels[0]);
    // The second name belongs three months after the first: if the list starts in jan/2020, it is
    // abr/2020.
    EXPECT_EQ(quarters->categoriesLabels()[1], labels[3]);
    // And its months by their Portuguese names, whole.
    const QRegularExpression month(QStringLiteral("^(jan|fev|mar|abr|mai|jun|jul|ago|set|out|nov|dez)/\\d{4}$"));
    // The pattern is anchored at both ends, so a label shortened to fit its space does not match.
    EXPECT_TRUE(std::any_of(axisTexts.begin(), axisTexts.end(), [&](const QString& t) { return month.match(t).hasMatch(); }))
        << axisTexts.join(" | ").toStdString();

    // The same item in the grid's context menu opens the same window.
    QPointer<TfrmGrafico> first = screen.comandos->grafico;
    // The menu key opens the context menu of the grid, so the grid takes the focus back from the
    // chart window first.
    FocusInto(screen.dbgPadrao);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Menu);
    QMenu* popup = screen.comandos->ppmGrade->Menu();
    ASSERT_TRUE(popup->isVisible());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(screen.comandos->ppmGrafico->Action()).center());
    FlushEvents();
    EXPECT_EQ(screen.comandos->grafico, first) << "one chart window per screen";
}

// A click on a month's bars, or the arrows and Enter, make that month's
// first renegotiation current in the list, and its accounts load.
TEST_F(PeriodChartTest, AMonthChosenByClickOrKeysBecomesTheListsCurrentRenegotiation) {
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    ChooseFromMenu(screen, screen.comandos->mnuGrafico);
    ASSERT_TRUE(screen.comandos->grafico);
    TfrmGrafico& window = *screen.comandos->grafico;
    // A set size gives the bars room, since ClickBar aims at a point inside one of them.
    window.resize(900, 560);
    window.show();
    FlushEvents();
    const std::vector<TMonthTotals>& months = window.Meses();
    ASSERT_GT(months.size(), 3u);
    // firstRow counts from zero and RecNo from one, so a month whose first row is 0 is expected at
    // record 1.
    auto firstOf = [&](int month) { return months[std::size_t(month)].firstRow + 1; };

    // Indexes of the months that have renegotiations. The others have no bar to click and no row
    // to go to.
    std::vector<int> withRows;
    for (int m = 0; m < int(months.size()); ++m)
        if (months[std::size_t(m)].count > 0) withRows.push_back(m);
    // Three or more are needed so that the second and the last, both clicked below, are different
    // months.
    ASSERT_GT(withRows.size(), 2u);
    // One click lands on a replaced bar and the other on a generated bar, because either has to
    // choose the month.
    for (const auto& [month, set] : {std::pair{withRows[1], 0}, std::pair{withRows.back(), 1}}) {
        SCOPED_TRACE(month);
        ClickBar(window, month, set);
        EXPECT_EQ(screen.cdsRenegociacao->RecNo(), firstOf(month));
        EXPECT_EQ(window.MesEscolhido(), month);
        // Checks the current record's own date as well, so a wrong firstRow cannot pass merely by
        // agreeing with RecNo.
        const rtl::CalendarDate day = screen.cdsRenegociacaoDTHISTRENEGOFIN->AsDateTime().ToDate();
        EXPECT_EQ(QDate(day.year, day.month, 1), months[std::size_t(month)].month);
    }

    // By keys: Home, then Right to the second month that has renegotiations, Enter.
    FocusInto(window.chvPeriodo);
    QTest::keyClick(window.chvPeriodo, Qt::Key_Home);
    // Home chooses month 0 and each Right moves one month, empty ones included. If the months with
    // rows are 0, 2 and 5, two presses reach month 2.
    for (int m = 0; m < withRows[1]; ++m) QTest::keyClick(window.chvPeriodo, Qt::Key_Right);
    // The arrows alone move the choice and its caption; the list's current record is checked only
    // after Enter.
    EXPECT_EQ(window.MesEscolhido(), withRows[1]);
    EXPECT_TRUE(window.lblMes->Caption().startsWith(MonthLabel(months[std::size_t(withRows[1])].month)))
        << window.lblMes->Caption().toStdString();
    QTest::keyClick(window.chvPeriodo, Qt::Key_Home);
    QTest::keyClick(window.chvPeriodo, Qt::Key_Return);  // the first month: its first renegotiation is the list's first
    FlushEvents();
    // The clicks left the list on the last month with rows, so arriving here shows that Enter
    // moved it.
    EXPECT_EQ(screen.cdsRenegociacao->RecNo(), firstOf(0));
    // Enter keeps the chosen month, so the arrows go on from month 0 without another Home.
    for (int m = 0; m < withRows[1]; ++m) QTest::keyClick(window.chvPeriodo, Qt::Key_Right);
    QTest::keyClick(window.chvPeriodo, Qt::Key_Return);
    FlushEvents();
    EXPECT_EQ(screen.cdsRenegociacao->RecNo(), firstOf(withRows[1]));
    // A month without renegotiations leaves the list where it is.
    if (withRows.size() < months.size()) {
        // The search ends inside the vector because the condition above guarantees a month with no
        // rows.
        int empty = 0;
        while (months[std::size_t(empty)].count > 0) ++empty;
        QTest::keyClick(window.chvPeriodo, Qt::Key_Home);
        for (int m = 0; m < empty; ++m) QTest::keyClick(window.chvPeriodo, Qt::Key_Right);
        QTest::keyClick(window.chvPeriodo, Qt::Key_Return);
        // Still the record reached by the previous Enter, although the chosen month is now the
        // empty one.
        EXPECT_EQ(screen.cdsRenegociacao->RecNo(), firstOf(withRows[1]));
        EXPECT_TRUE(window.lblMes->Caption().endsWith(QStringLiteral("nenhuma renegociação."))) << window.lblMes->Caption().toStdString();
    }
    ASSERT_TRUE(screen.cdsContasOriginadas->Active());
    EXPECT_GT(screen.cdsContasOriginadas->RecordCount(), 0u) << "the current renegotiation's accounts are loaded";

    QTest::keyClick(window.chvPeriodo, Qt::Key_Escape);
    // Flushed before the pointer is checked, so that a deferred deletion of the window has been
    // carried out.
    FlushEvents();
    EXPECT_FALSE(screen.comandos->grafico) << "Esc closes it";
}

// Every load of the list redraws the chart; nothing of the old list stays.
TEST_F(PeriodChartTest, ItFollowsTheListThroughEveryLoad) {
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    ChooseFromMenu(screen, screen.comandos->mnuGrafico);
    ASSERT_TRUE(screen.comandos->grafico);
    TfrmGrafico& window = *screen.comandos->grafico;
    // Kept as a copy, to compare with the chart after the list has been replaced and read again.
    const QStringList loaded = Categories(window);
    ASSERT_GT(loaded.size(), 3);

    // The rows fall on 1, 2 and 3 June, so they must collapse into one month with a count of 3.
    LoadList(screen, 3);  // three renegotiations of June 2026
    EXPECT_EQ(Categories(window), QStringList{QStringLiteral("jun/2026")});
    // With so few months the axis is of the other type, not the quarterly one that a list of years
    // gets.
    auto* months = qobject_cast<QBarCategoryAxis*>(window.chvPeriodo->chart()->axes(Qt::Horizontal).constFirst());
    ASSERT_NE(months, nullptr) << "a few months: each named under its bars";
    EXPECT_EQ(months->categories(), QStringList{QStringLiteral("jun/2026")});
    EXPECT_EQ(window.Meses().front().count, 3);

    // F5 reads the company's list again: the chart comes back with it.
    FocusInto(screen.dbgPadrao);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_F5);
    FlushEvents();
    // Stops here if the reload failed, since the comparison that follows would then only report a
    // consequence.
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_EQ(Categories(window), loaded);

    screen.cdsRenegociacao->Close();
    // Categories also requires each remaining bar set to be empty, so bars left over from the
    // closed list would fail.
    EXPECT_TRUE(Categories(window).isEmpty());
    EXPECT_EQ(window.lblMes->Caption(), QStringLiteral("Nenhuma renegociação listada."));
    // The window goes with the screen.
    QPointer<TfrmGrafico> open = screen.comandos->grafico;
    // The window is held in a QPointer taken beforehand, because the screen reference must not be
    // used once the screen is closed. The pointer turns null by itself when the window is
    // destroyed.
    CloseScreen();
    EXPECT_FALSE(open);
}

}  // namespace
}  // namespace moduletest
