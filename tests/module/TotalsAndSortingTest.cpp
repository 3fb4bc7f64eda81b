// Totals under the grids and sorting by column title.
#include <QDir>
#include <QHeaderView>

#include "ModuleFixture.h"
#include "Totals.h"
#include "db/Packet.h"

namespace moduletest {
namespace {

// Checks the totals, the count and the title sorting, partly on made-up accounts and partly on
// lists from the demo server. Accounts builds packets with chosen amounts, which go straight into
// the account data sets. ScreenWithList instead passes through the filter dialog with the period
// from kStart to kEnd, as the person would. The sorting tests click real header sections and read
// the data set afterwards, so they cover the path from the title to the order of the records and
// the choice of the current one.
const rtl::TDateTime kStart = rtl::TDateTime::FromDate(2020, 1, 1);
const rtl::TDateTime kEnd = rtl::TDateTime::FromDate(2026, 12, 31);

rtl::Bytes Accounts(const std::vector<double>& amounts) {
    db::PacketWriter packet({{"DTATUAVENREC", db::FieldType::DateTime},
                             {"NRSEQVENREC", db::FieldType::String, 2},
                             {"NRPARCELAREC", db::FieldType::String, 2},
                             {"DSCONTAREC", db::FieldType::String, 200},
                             {"VRATUAREC", db::FieldType::Float}});
    int n = 0;
    for (double amount : amounts) {
        // One counter feeds the day, the account number, the parcel and the description. The
        // amounts 50 and 1200 become account "1" due on 1 July and account "2" due on 2 July.
        // Since n is also a day of July, a list may hold at most 31 amounts.
        ++n;
        packet.DateTime(rtl::TDateTime::FromDate(2026, 7, n));
        packet.Text(std::to_string(n));
        packet.Text(std::to_string(n));
        packet.Text("Parcela " + std::to_string(n));
        packet.Float(amount);
    }
    return packet.Finish();
}

// Clicks the title of shown column `column` of `grid`, as the person does.
void ClickTitle(vcl::TDBGrid& grid, int column) {
    QHeaderView* header = grid.horizontalHeader();
    // Aims at the middle of the section, because a press close to a section's edge starts a resize
    // instead of a click. A section that starts at 107 and is 215 wide is hit at 107 + 107 = 214.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    // The click goes to the viewport, the widget on which a QHeaderView receives its mouse events;
    // the position above is in that widget's coordinates.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    FlushEvents();
}

int ColumnTitled(vcl::TDBGrid& grid, const QString& title) {
    for (int c = 0; c < grid.VisibleColumnCount(); ++c)
        if (grid.ShownTitle(c) == title) return c;
    // A missing title is recorded as a failure, but the test goes on with column 0. Further
    // failures after this message may therefore concern the wrong column.
    ADD_FAILURE() << "no column " << title.toStdString();
    return 0;
}

std::vector<std::string> Column(db::TDataSet& set, const char* field) {
    std::vector<std::string> values;
    db::TField& f = set.FieldByName(field);
    // Reads by row index instead of stepping through the set, so the current record, which the
    // sorting tests check afterwards, is not moved.
    for (std::size_t r = 0; r < set.RecordCount(); ++r) values.push_back(f.AsStringAt(r));
    return values;
}

double SumOf(const char* sqlText, const std::vector<rtl::Variant>& key) {
    const db::RowTable t = Query(sqlText, key);
    // SQL's SUM over no rows still returns one row, holding null, so the null has to be tested as
    // well as the row count. Both cases count as 0.
    return t.RowCount() && !t.IsNull(0, 0) ? t.Float(0, 0) : 0.0;
}

class TotalsAndSortingTest : public ModuleTest {
protected:
    TfrmRenegociacao& ScreenWithList() {
        TfrmRenegociacao& screen = OpenScreen();
        ui.QueueModal(ConfirmPeriod(kStart, kEnd));
        ChooseCompany(screen, QStringLiteral("01"));
        return screen;
    }
    static std::string CurrentKey(TfrmRenegociacao& s) {
        // Client and sequence together identify a renegotiation wherever it stands in the list.
        // RecNo would not do, because sorting changes it.
        return s.cdsRenegociacaoCDCLIENTE->AsString() + "/" + s.cdsRenegociacaoNRSEQHISTRENEGO->AsString();
    }
};

TEST_F(TotalsAndSortingTest, KnownAmountsShowTheirTotalsAndWhatTheDifferenceMeans) {
    TfrmRenegociacao& screen = OpenScreen();
    struct Case {
        std::vector<double> replaced, generated;
        const char *replacedText, *generatedText, *differenceText;
    };
    // In the first case 3000.00 + 3225.40 + 3225.39 = 9450.79 and 3339.28 + 3339.28 + 3339.27 =
    // 10017.83. The difference of 567.04 is positive and so reads as interest; in the second case
    // 1000.00 - 1200.30 = -200.30 reads as a discount.
    const Case cases[] = {
        {{3000.00, 3225.40, 3225.39}, {3339.28, 3339.28, 3339.27},
         "Total substituído: 9.450,79", "Total gerado: 10.017,83",
         "Diferença (gerado − substituído): 567,04 (juros)"},
        {{1200.10, 0.20}, {1000.00}, "Total substituído: 1.200,30", "Total gerado: 1.000,00",
         "Diferença (gerado − substituído): -200,30 (desconto)"},
        // Ten times 0.1 is not 1 in binary floating point; the total must be.
        {std::vector<double>(10, 0.1), {1.0}, "Total substituído: 1,00", "Total gerado: 1,00",
         "Diferença (gerado − substituído): 0,00 (sem juros nem desconto)"},
        {{}, {}, "Total substituído: 0,00", "Total gerado: 0,00",
         "Diferença (gerado − substituído): 0,00 (sem juros nem desconto)"},
    };
    // The same screen goes through all cases, so the labels must also drop back to zero once the
    // earlier amounts are gone.
    for (const Case& c : cases) {
        screen.cdsContaOrigem->SetData(Accounts(c.replaced));
        screen.cdsContasOriginadas->SetData(Accounts(c.generated));
        EXPECT_EQ(screen.totais->lblTotalSubstituidas->Caption(), QString::fromUtf8(c.replacedText));
        EXPECT_EQ(screen.totais->lblTotalGeradas->Caption(), QString::fromUtf8(c.generatedText));
        EXPECT_EQ(screen.totais->lblDiferenca->Caption(), QString::fromUtf8(c.differenceText));
    }
    // Closed sets differ from empty ones: open sets without rows give 0,00 in the last case above,
    // while closed ones leave the caption blank.
    screen.cdsContaOrigem->Close();
    screen.cdsContasOriginadas->Close();
    EXPECT_EQ(screen.totais->lblDiferenca->Caption(), QString());
}

TEST_F(TotalsAndSortingTest, TotalsAndCountFollowTheCurrentRenegotiationFromTheServer) {
    TfrmRenegociacao& screen = ScreenWithList();
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    const std::size_t rows = screen.cdsRenegociacao->RecordCount();
    ASSERT_GT(rows, 2u);
    // Formatted through QLocale because the label groups thousands as well; a plain number would
    // stop matching from 1000 rows on.
    const QString count = QLocale().toString(qlonglong(rows));
    EXPECT_EQ(screen.totais->lblQtdRenegociacoes->Caption(),
              QStringLiteral("%1 renegociações listadas · atual: 1").arg(count));

    FocusInto(screen.dbgPadrao);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Down);
    // RecNo counts from 1, so one step down from the first row gives 2.
    EXPECT_EQ(screen.cdsRenegociacao->RecNo(), 2u);
    EXPECT_EQ(screen.totais->lblQtdRenegociacoes->Caption(),
              QStringLiteral("%1 renegociações listadas · atual: 2").arg(count));
    // The expected sums come straight from the tables. Replaced accounts are reached through the
    // link table HISTRENEGOCONTA, by client and sequence; generated ones are found in CONTAREC by
    // the two NF columns of the current row.
    const double replaced = SumOf(
        "SELECT SUM(A.VRATUAREC) FROM HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF "
        "AND A.NRLANCTONF = L.NRLANCTONF AND A.NRSEQVENREC = L.NRSEQVENREC "
        "WHERE L.CDCLIENTE = ? AND L.NRSEQHISTRENEGO = ?",
        {screen.cdsRenegociacaoCDCLIENTE->AsString(), screen.cdsRenegociacaoNRSEQHISTRENEGO->AsString()});
    const double generated = SumOf("SELECT SUM(VRATUAREC) FROM CONTAREC WHERE CDFILIALNF = ? AND NRLANCTONF = ?",
                                   {screen.cdsRenegociacaoCDFILIALNF->AsString(),
                                    screen.cdsRenegociacaoNRLANCTONF->AsString()});
    // Keeps the comparisons below from passing merely because both sides are zero.
    ASSERT_GT(generated, 0.0);
    // Half a cent of tolerance absorbs the rounding noise of adding doubles in a different way,
    // yet an error of a whole cent still fails.
    EXPECT_NEAR(screen.totais->Replaced(), replaced, 0.005);
    EXPECT_NEAR(screen.totais->Generated(), generated, 0.005);
    EXPECT_EQ(screen.totais->lblTotalGeradas->Caption(),
              QStringLiteral("Total gerado: ") + db::FormatFloat(QStringLiteral("#,##0.00"), generated));

    // REC_SCREENSHOTS names a folder for pictures of both pages to look at.
    if (qEnvironmentVariableIsSet("REC_SCREENSHOTS")) {
        const QDir folder(qEnvironmentVariable("REC_SCREENSHOTS"));
        QWidget* window = screen.window();
        // Pending layout and paint events have to run before each grab, or the picture could show
        // the window half updated.
        FlushEvents();
        window->grab().save(folder.filePath(QStringLiteral("totais-lista.png")));
        screen.pgcPadrao->SetActivePage(screen.tshFormulario);
        FlushEvents();
        window->grab().save(folder.filePath(QStringLiteral("totais-detalhe.png")));
        screen.pgcPadrao->SetActivePage(screen.tshFolhaDados);
    }

    screen.cdsRenegociacao->Close();
    EXPECT_EQ(screen.totais->lblQtdRenegociacoes->Caption(), QString());
}

TEST_F(TotalsAndSortingTest, ClickingATitleSortsUpThenDownKeepingTheCurrentRenegotiation) {
    TfrmRenegociacao& screen = ScreenWithList();
    ASSERT_GT(screen.cdsRenegociacao->RecordCount(), 3u);
    FocusInto(screen.dbgPadrao);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Down);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Down);
    const std::string current = CurrentKey(screen);
    const std::size_t replacedShown = screen.cdsContaOrigem->RecordCount();
    const std::size_t generatedShown = screen.cdsContasOriginadas->RecordCount();
    // Forgets what was recorded while the list loaded, so that Busy() further down speaks only of
    // the sorting.
    ui.ClearRecord();

    const int cliente = ColumnTitled(*screen.dbgPadrao, QStringLiteral("Cliente"));
    QHeaderView* header = screen.dbgPadrao->horizontalHeader();
    // A width the person dragged survives the sorting.
    header->resizeSection(cliente, 260);
    EXPECT_FALSE(header->isSortIndicatorShown());
    // The first click on the title sorts upwards and the second click on the same title turns the
    // order round.
    for (const bool descending : {false, true}) {
        ClickTitle(*screen.dbgPadrao, cliente);
        std::vector<std::string> names = Column(*screen.cdsRenegociacao, "NMRAZSOCCLIE");
        std::vector<std::string> expected = names;
        // The expected order uses the locale's collation, not byte values, so accented names are
        // judged by the language's rules. The sort is stable, so names that compare equal stay as
        // they were read and cannot cause a mismatch.
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
            const int c = QString::localeAwareCompare(QString::fromStdString(a), QString::fromStdString(b));
            return descending ? c > 0 : c < 0;
        });
        EXPECT_EQ(names, expected) << (descending ? "descending" : "ascending");
        // If all names were equal, every order would count as sorted; this makes sure the list can
        // tell the two directions apart.
        EXPECT_NE(names.front(), names.back());
        EXPECT_EQ(CurrentKey(screen), current);
        // Qt counts rows from 0 and RecNo from 1, hence the + 1. The grid's selection and the
        // record must have moved together.
        EXPECT_EQ(screen.dbgPadrao->currentIndex().row() + 1, int(screen.cdsRenegociacao->RecNo()));
        EXPECT_EQ(screen.cdsContaOrigem->RecordCount(), replacedShown);
        EXPECT_EQ(screen.cdsContasOriginadas->RecordCount(), generatedShown);
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), cliente);
        EXPECT_EQ(header->sortIndicatorOrder(), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        EXPECT_EQ(header->sectionSize(cliente), 260);
    }
    // The current row did not change, so its accounts were not fetched again.
    EXPECT_TRUE(ui.Busy().empty());

    // Refresh brings the list sorted the same way, its first row current.
    Press(screen.sbtVerificar);
    std::vector<std::string> names = Column(*screen.cdsRenegociacao, "NMRAZSOCCLIE");
    // The list is still descending, so it is read backwards and must then be ascending. Equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend(), [](const std::string& a, const std::string& b) {
        return QString::localeAwareCompare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    }));
    EXPECT_EQ(screen.cdsRenegociacao->RecNo(), 1u);
    EXPECT_EQ(header->sortIndicatorSection(), cliente);
}

TEST_F(TotalsAndSortingTest, AccountGridsSortByAmount) {
    TfrmRenegociacao& screen = ScreenWithList();
    screen.pgcPadrao->SetActivePage(screen.tshFormulario);
    // A disabled widget ignores mouse clicks, so the title clicks below would do nothing and the
    // failure would look like a sorting error.
    ASSERT_TRUE(screen.dgbContaOriginada->isEnabled());
    screen.cdsContasOriginadas->SetData(Accounts({50.0, 1200.0, 7.5, 300.0}));
    // Makes the account of 1200 current. It must stay so as its position changes: row 2 at first,
    // row 4 after the upward sort and row 1 after the downward one.
    screen.cdsContasOriginadas->SetRecNo(2);
    FlushEvents();
    const int valor = ColumnTitled(*screen.dgbContaOriginada, QStringLiteral("Valor"));
    ClickTitle(*screen.dgbContaOriginada, valor);
    // The amounts are compared as numbers; as text "1200" would come before "300". AsStringAt
    // gives the plain value "7.5", not the formatted text of the grid.
    EXPECT_EQ(Column(*screen.cdsContasOriginadas, "VRATUAREC"),
              (std::vector<std::string>{"7.5", "50", "300", "1200"}));
    EXPECT_EQ(screen.cdsContasOriginadasVRATUAREC->AsFloat(), 1200.0);
    ClickTitle(*screen.dgbContaOriginada, valor);
    EXPECT_EQ(screen.cdsContasOriginadasVRATUAREC->AsFloat(), 1200.0);
    EXPECT_EQ(screen.cdsContasOriginadas->RecNo(), 1u);
    // Texts of digits sort as numbers: "10" after "9".
    screen.cdsContasOriginadas->SetData(Accounts(std::vector<double>(10, 1.0)));
    ClickTitle(*screen.dgbContaOriginada, ColumnTitled(*screen.dgbContaOriginada, QStringLiteral("Conta")));
    EXPECT_EQ(Column(*screen.cdsContasOriginadas, "NRSEQVENREC").front(), "1");
    // The accounts are numbered "1" to "10". Sorted as text, "10" would stand right after "1" and
    // "9" would be last, so the last value is the one that tells the two orders apart.
    EXPECT_EQ(Column(*screen.cdsContasOriginadas, "NRSEQVENREC").back(), "10");
}

}  // namespace
}  // namespace moduletest
