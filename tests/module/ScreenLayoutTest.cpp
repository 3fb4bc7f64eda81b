// The screen explains itself: the list's amounts and CPF/CNPJ, the generated
// accounts' status and bank slip, a caption over each account grid, and
// descriptions that take a wider window's spare width.
#include <QHeaderView>
#include <QScrollBar>
#include <map>
#include <numeric>

#include "DeletionHistoryDialog.h"
#include "MenuSupport.h"
#include "ModuleFixture.h"
#include "ScreenExtras.h"
#include "ScreenLayout.h"
#include "Totals.h"
#include "ger/AmountText.h"
#include "ger/PersonNumber.h"

namespace moduletest {
namespace {

// Clicks row `row` of `grid`, as the person does, after scrolling it into view.
void ClickRow(vcl::TDBGrid& grid, int row) {
    // The rectangle is taken after scrolling because it is in viewport coordinates: for a row out
    // of view it would lie outside the visible area and the click would miss.
    const QModelIndex index = grid.model()->index(row, 0);
    grid.scrollTo(index);
    // Sent to the viewport, since that is the widget in which a Qt item view receives its mouse
    // events.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
    FlushEvents();
}

// Finds a renegotiation by client and sequence together and gives its zero-based row, or -1 when
// the list doesn't hold it. Callers use the result as a grid row, so the grid must show the rows
// in the table's order.
int RowOf(const db::TDataSet& list, const std::string& client, const std::string& seq) {
    const db::RowTable& t = list.Table();
    const int c = t.FieldIndex("CDCLIENTE"), s = t.FieldIndex("NRSEQHISTRENEGO");
    for (std::size_t r = 0; r < t.RowCount(); ++r)
        if (t.Text(r, std::size_t(c)) == client && t.Text(r, std::size_t(s)) == seq) return int(r);
    return -1;
}

// Adds a list long enough to pick rows from. With more than five rows, the second, middle and last
// ones are three different rows; with six they are indexes 1, 3 and 5.
class ScreenLayoutTest : public ModuleTest {
protected:
    TfrmRenegociacao& ScreenWithList() {
        TfrmRenegociacao& screen = ScreenWithCompanyList();
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // can't be used in a function that returns a reference. A short list is recorded as a
        // failure and the test goes on.
        EXPECT_GT(screen.cdsRenegociacao->RecordCount(), 5u);
        return screen;
    }
};

// Compares the grid's text with the raw values of the same row, formatted here, then clicks a few
// rows to check that the list and the detail agree on the amounts.
TEST_F(ScreenLayoutTest, TheListShowsEachRenegotiationsAmountsAndTheClientsCpfOrCnpj) {
    TfrmRenegociacao& screen = ScreenWithList();
    vcl::TDBGrid& list = *screen.dbgPadrao;
    const db::RowTable& rows = screen.cdsRenegociacao->Table();
    bool sawCpf = false, sawCnpj = false;
    for (int r = 0; r < int(rows.RowCount()); ++r) {
        const auto at = std::size_t(r);
        auto amount = [&](const char* field) {
            return ger::FormatAmount(rows.Float(at, std::size_t(rows.FieldIndex(field))));
        };
        EXPECT_EQ(list.CellText(r, 4), amount("VRSUBSTITUIDO")) << r;
        EXPECT_EQ(list.CellText(r, 5), amount("VRGERADO")) << r;
        EXPECT_EQ(list.CellText(r, 6), amount("VRDIFERENCA")) << r;
        const QString type = QString::fromUtf8(rows.Text(at, std::size_t(rows.FieldIndex("IDTPIJURCLIE"))));
        const QString number = QString::fromUtf8(rows.Text(at, std::size_t(rows.FieldIndex("NRINSJURCLIE"))));
        EXPECT_EQ(list.CellText(r, 7), ger::FormatInscricao(type, number)) << r;
        // A formatted CPF has 14 characters, as in 000.000.000-00, and a CNPJ has 18, as in
        // 00.000.000/0000-00. Without these two flags the loop could pass on a list holding
        // clients of one kind.
        sawCpf |= type == QLatin1String("F") && list.CellText(r, 7).size() == 14;
        sawCnpj |= type == QLatin1String("J") && list.CellText(r, 7).size() == 18;
    }
    EXPECT_TRUE(sawCpf && sawCnpj) << "the seeded list has clients of both kinds";

    // The amounts the list shows are the totals the detail adds up, row by row.
    for (int r : {1, int(rows.RowCount()) / 2, int(rows.RowCount()) - 1}) {
        ClickRow(list, r);
        // RecNo counts from 1 and the grid from 0. The totals belong to the current record, so if
        // the click didn't move to this row the comparisons below would mean nothing.
        ASSERT_EQ(screen.cdsRenegociacao->RecNo(), std::size_t(r) + 1);
        EXPECT_EQ(ger::FormatAmount(screen.totais->Replaced()), list.CellText(r, 4)) << r;
        EXPECT_EQ(ger::FormatAmount(screen.totais->Generated()), list.CellText(r, 5)) << r;
    }
}

// What refuses a deletion shows on the generated accounts: a settled
// account, an account on a bank slip; each account names its entry.
TEST_F(ScreenLayoutTest, GeneratedAccountsShowTheirStatusBankSlipAndEntry) {
    TfrmRenegociacao& screen = ScreenWithList();
    // Asks the database for renegotiations of company 01 that have a settled account, status 'B',
    // and an account on a bank slip. The two conditions are separate, so they may be met by two
    // different accounts.
    const db::RowTable found = Query(
        "SELECT H.CDCLIENTE, H.NRSEQHISTRENEGO, H.CDFILIALNF, H.NRLANCTONF FROM HISTRENEGOFIN H WHERE H.CDEMPRESA = '01'"
        " AND EXISTS (SELECT 1 FROM CONTAREC A WHERE A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF AND"
        " A.IDSTATREC = 'B') AND EXISTS (SELECT 1 FROM CONTAREC A WHERE A.CDFILIALNF = H.CDFILIALNF AND"
        " A.NRLANCTONF = H.NRLANCTONF AND A.NRLANBOLREC IS NOT NULL) ORDER BY H.DTHISTRENEGOFIN");
    // Takes the first match that the screen's list holds as well; the row stays -1 when none of
    // them is there, and the check below then stops the test before a click on a row that doesn't
    // exist.
    int row = -1;
    for (std::size_t f = 0; f < found.RowCount() && row < 0; ++f)
        row = RowOf(*screen.cdsRenegociacao, std::string(found.Text(f, 0)), std::string(found.Text(f, 1)));
    ASSERT_GE(row, 0) << "the seeded list has a renegotiation with a settled account and one on a slip";
    ClickRow(*screen.dbgPadrao, row);
    // Read after the click, because these fields give the values of the current record.
    const std::string branch = screen.cdsRenegociacaoCDFILIALNF->AsString(), entry = screen.cdsRenegociacaoNRLANCTONF->AsString();
    const db::RowTable accounts = Query(
        "SELECT NRSEQVENREC, IDSTATREC, CDFILIBOLREC, NRLANBOLREC FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
        {branch, entry});
    // Keyed by sequence because the query has no ORDER BY: its rows may come in another order than
    // the grid's, so they can't be matched by position.
    std::map<std::string, std::pair<QString, QString>> want;  // status and slip by sequence
    for (std::size_t r = 0; r < accounts.RowCount(); ++r) {
        // No slip number means an empty cell; otherwise the branch and the number are joined, so
        // branch 01 and number 123 give "01/123".
        const QString slip = accounts.IsNull(r, 3) ? QString()
                                                   : QStringLiteral("%1/%2").arg(QString::fromUtf8(accounts.Text(r, 2)),
                                                                                 QString::fromUtf8(accounts.Text(r, 3)));
        want[std::string(accounts.Text(r, 0))] = {AccountStatusText(QString::fromUtf8(accounts.Text(r, 1))), slip};
    }
    vcl::TDBGrid& grid = *screen.dgbContaOriginada;
    // Equal counts make the loop below cover all the accounts, and a surplus or missing row stops
    // the test here.
    ASSERT_EQ(std::size_t(grid.model()->rowCount()), accounts.RowCount());
    QStringList statuses;
    for (int r = 0; r < grid.model()->rowCount(); ++r) {
        const std::string seq = screen.cdsContasOriginadasNRSEQVENREC->AsStringAt(std::size_t(r));
        SCOPED_TRACE(seq);
        // The account column names the entry as branch/entry-sequence: branch 01, entry 123 and
        // sequence 02 read "01/123-02".
        EXPECT_EQ(grid.CellText(r, 1), QString::fromStdString(branch + "/" + entry + "-" + seq));
        EXPECT_EQ(grid.CellText(r, 5), want[seq].first);
        EXPECT_EQ(grid.CellText(r, 6), want[seq].second);
        statuses << grid.CellText(r, 5);
    }
    // The expected statuses come from AccountStatusText, so a wrong word there would match itself.
    // This literal pins the wording, and the chosen renegotiation is known to have a settled
    // account.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Baixada")));
}

// Each account grid sits under its own caption; the replaced total is on
// the replaced grid's caption, not on the generated one's.
TEST_F(ScreenLayoutTest, EachAccountGridHasItsCaptionAndItsTotalBesideIt) {
    TfrmRenegociacao& screen = ScreenWithList();
    // The key press goes to the list, so the focus is put there first; Ctrl+Tab then turns the
    // page from inside it.
    FocusInto(screen.dbgPadrao);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Tab, Qt::ControlModifier);  // to Detalhe
    FlushEvents();
    // The positions below are those of widgets on the detail page, so the test goes no further
    // unless that page is in front.
    ASSERT_EQ(screen.pgcPadrao->ActivePage(), screen.tshFormulario);
    TRenegociacaoLayout& layout = *screen.layout;
    EXPECT_EQ(layout.lblContaOrigem->Caption(), QStringLiteral("Conta(s) substituída(s) pela renegociação"));
    EXPECT_TRUE(layout.lblContaOrigem->isVisible());
    // Four tops, from the upper edge down: caption strip, replaced accounts, second caption,
    // generated accounts. Each one after the first must equal the previous top plus its height,
    // which rules out both gaps and overlaps.
    const int strip = layout.panContaOrigem->y(), replaced = screen.dbgContaOrigem->y(), caption = screen.Panel2->y(),
              generated = screen.dgbContaOriginada->y();
    EXPECT_EQ(strip, 0);
    EXPECT_EQ(replaced, strip + layout.panContaOrigem->height());
    EXPECT_EQ(caption, replaced + screen.dbgContaOrigem->height());
    EXPECT_EQ(generated, caption + screen.Panel2->height());
    EXPECT_EQ(screen.totais->lblTotalSubstituidas->parentWidget(), layout.panContaOrigem);
    EXPECT_TRUE(screen.totais->lblTotalSubstituidas->Caption().startsWith(QStringLiteral("Total substituído: ")));
    // findChildren searches nested widgets too, so a total placed deeper inside the second
    // caption's panel is also caught.
    for (const QLabel* label : screen.Panel2->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Total"))) << label->text().toStdString();
    // Both the caption and the figure read whole.
    const QLabel* total = screen.totais->lblTotalSubstituidas;
    // The label must be at least as wide as its text in its own font, or the end of the amount
    // would be cut off.
    EXPECT_GE(total->width(), total->fontMetrics().horizontalAdvance(total->text()));
    EXPECT_GE(total->x(), layout.lblContaOrigem->fontMetrics().horizontalAdvance(layout.lblContaOrigem->Caption()));
}

// Maximised, each description column takes the window's spare width, as
// far as its grid has room beside the columns, and the others keep theirs:
// the list's amounts come into view. Restored, everything is as designed.
TEST_F(ScreenLayoutTest, AWiderWindowGivesItsSpareWidthToTheDescriptions) {
    TfrmRenegociacao& screen = ScreenWithList();
    struct Grid {
        vcl::TDBGrid* grid;
        int designed;  // the description's width as designed
        bool onDetail;
    };
    // The widths are those of column 3, the description, in each grid. They repeat the figures in
    // the screen definition test, so a change of design has to be made in both places.
    const Grid grids[] = {
        {screen.dbgPadrao, 350, false}, {screen.dbgContaOrigem, 281, true}, {screen.dgbContaOriginada, 250, true}};
    auto widths = [](vcl::TDBGrid* grid) {
        std::vector<int> w;
        for (int c = 0; c < grid->VisibleColumnCount(); ++c) w.push_back(grid->ShownWidth(c));
        return w;
    };
    // Brings the list or the detail to the front. Ctrl+Tab switches between the two pages, so it
    // is pressed just when the wrong one is showing, and the focus first goes to a grid on the
    // active page for the key to reach the page control.
    auto showPage = [&](bool detail) {
        FocusInto(screen.pgcPadrao->ActivePage() == screen.tshFolhaDados ? static_cast<QWidget*>(screen.dbgPadrao)
                                                                        : screen.dbgContaOrigem);
        if ((screen.pgcPadrao->ActivePage() == screen.tshFormulario) != detail)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        FlushEvents();
    };
    // Taken before any resizing, as the reference for the maximised widths and for the restored
    // ones; the grids keep the same index in both lists.
    std::vector<std::vector<int>> before;
    for (const Grid& g : grids) {
        showPage(g.onDetail);
        before.push_back(widths(g.grid));
        EXPECT_EQ(g.grid->ShownWidth(3), g.designed) << g.grid->objectName().toStdString();
    }
    ASSERT_EQ(screen.width(), TfrmRenegociacao::kDesignedWidth);
    // The main window grows first because it limits how wide the maximised screen can become.
    shell->MainWindow().resize(1600, 1000);
    FlushEvents();
    screen.SubWindow()->showMaximized();
    FlushEvents();
    const int spare = screen.width() - TfrmRenegociacao::kDesignedWidth;
    ASSERT_GT(spare, 100) << "the main window is wider than the screen as designed";
    for (std::size_t i = 0; i < std::size(grids); ++i) {
        SCOPED_TRACE(grids[i].grid->objectName().toStdString());
        showPage(grids[i].onDetail);
        vcl::TDBGrid& grid = *grids[i].grid;
        // What the viewport has left beside the columns at their designed widths; negative when
        // they are already wider than the grid.
        const int room = grid.viewport()->width() - std::accumulate(before[i].begin(), before[i].end(), 0);
        std::vector<int> now = widths(&grid);
        // The description grows by the smaller of room and spare, never by less than zero. With a
        // room of 240 and a spare of 600, the list's goes from 350 to 590. The next check also
        // demands real growth, so a grid with no room at all fails.
        EXPECT_EQ(now[3], grids[i].designed + std::max(0, std::min(room, spare)));
        EXPECT_GT(now[3], grids[i].designed);
        // Puts the old description width back into the copy, so a single comparison covers the
        // remaining columns.
        now[3] = before[i][3];
        EXPECT_EQ(now, before[i]) << "the other columns keep their widths";
        // The right edge of the last column has to lie inside the viewport, which means nothing is
        // left to scroll to.
        const int last = grid.VisibleColumnCount() - 1;
        EXPECT_LE(grid.columnViewportPosition(last) + grid.columnWidth(last), grid.viewport()->width())
            << "every column in view";
    }
    screen.SubWindow()->showNormal();
    FlushEvents();
    // Now the description is compared as well: restoring the window must undo the growth
    // completely, not just narrow the column.
    for (std::size_t i = 0; i < std::size(grids); ++i) {
        showPage(grids[i].onDetail);
        EXPECT_EQ(widths(grids[i].grid), before[i]);
    }
}

// Exclusões shows its whole period label and every column, Valor and the
// amounts included, with no sideways scrolling at its designed size.
TEST_F(ScreenLayoutTest, ExclusoesShowsItsWholeLabelAndEveryColumn) {
    TfrmRenegociacao& screen = ScreenWithList();
    // Set at the end of the window's checks. Without it the test would pass if the menu never
    // opened the window.
    bool looked = false;
    // Queued before the menu is used, because the window opens and is answered inside that call.
    // The captured locals are still alive then, so capturing by reference works.
    ui.QueueModal([&](vcl::TForm& form) {
        auto& dialog = dynamic_cast<TfrmExclusoes&>(form);
        // Shown and flushed first, so that the positions and widths read below are those of a
        // window already laid out.
        dialog.show();
        FlushEvents();
        const QLabel* label = dialog.lblPeriodo;
        EXPECT_EQ(label->text(), QStringLiteral("Período"));
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        // From here each control must start at or after the right edge of the one before it:
        // label, first date, lblAte, second date.
        EXPECT_GE(dialog.depPeriodoIni->x(), label->x() + label->width());
        EXPECT_GE(dialog.lblAte->x(), dialog.depPeriodoIni->x() + dialog.depPeriodoIni->width());
        EXPECT_GE(dialog.depPeriodoFin->x(), dialog.lblAte->x() + dialog.lblAte->width());
        EXPECT_LE(dialog.btnFechar->x() + dialog.btnFechar->width(), dialog.width());
        for (vcl::TDBGrid* grid : {dialog.dbgExclusoes, dialog.dbgSubstituidas, dialog.dbgGeradas}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            const int last = grid->VisibleColumnCount() - 1;
            // Needs at least five columns, as title 4 is read below. A failed ASSERT leaves just
            // this lambda, so looked stays false and the test's last check fails too.
            ASSERT_GT(last, 3);
            EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
            // A scroll bar whose maximum is 0 has nowhere to go, so the grid can't be moved
            // sideways.
            EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        }
        EXPECT_EQ(dialog.dbgSubstituidas->ShownTitle(4), QStringLiteral("Valor"));
        looked = true;
    });
    ChooseFromMenu(screen, screen.comandos->mnuExclusoes);
    EXPECT_TRUE(looked);
}

}  // namespace
}  // namespace moduletest
