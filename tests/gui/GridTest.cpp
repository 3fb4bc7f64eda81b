/*
 * Drives a data-bound grid, a bound text and a navigator over one client data set, and checks what
 * they show after loads, keys, clicks and moves. The fixture wires the set to a data source and
 * that to the grid, then activates the window; a test adds columns if it wants them and calls Load
 * to fill the set. Control runs both ways: input on the grid moves the set's record, and a move of
 * the set comes back as the grid's current index. The scrolls counter shows how often the set
 * reported a move.
 */
#include <gtest/gtest.h>

#include <QHeaderView>

#include "GuiSupport.h"
#include "rtl/Exceptions.h"
#include "db/DataSet.h"
#include "vcl/DBCtrls.h"
#include "vcl/Form.h"
#include "vcl/testing/ScriptedInteraction.h"

using namespace vcl;

namespace {

// Accounts as the detail grids show them: date, text and a value with the
// "#,##0.00" display format; three rows.
struct AccountsFixture : ::testing::Test {
    // Has to stay the first member: the initialisers below take its address, and members are built
    // in the order they are declared. For the same reason cds comes before the fields, which
    // dereference it.
    TForm form{nullptr, "frmGrade"};
    db::TClientDataSet* cds = new db::TClientDataSet(&form, "cdsContaOrigem");
    db::TDateTimeField* due = new db::TDateTimeField(&form, "cdsContaOrigemDTATUAVENREC", *cds, "DTATUAVENREC");
    db::TStringField* seq = new db::TStringField(&form, "cdsContaOrigemNRSEQVENREC", *cds, "NRSEQVENREC", 2);
    db::TStringField* desc = new db::TStringField(&form, "cdsContaOrigemDSCONTAREC", *cds, "DSCONTAREC", 200);
    db::TFloatField* value = new db::TFloatField(&form, "cdsContaOrigemVRATUAREC", *cds, "VRATUAREC");
    db::TStringField* hidden = new db::TStringField(&form, "cdsContaOrigemIDSTATREC", *cds, "IDSTATREC", 1);
    db::TDataSource* dts = new db::TDataSource(&form, "dtsContaOrigem");
    TDBGrid* grid = new TDBGrid(&form, "dbgContaOrigem");
    int scrolls = 0;

    void SetUp() override {
        Application();
        due->SetDisplayLabel("Vencimento");
        seq->SetDisplayLabel("Conta");
        desc->SetDisplayLabel("Descrição");
        value->SetDisplayLabel("Valor");
        value->SetDisplayFormat("#,##0.00");
        hidden->SetVisible(false);
        dts->SetDataSet(cds);
        grid->SetAlign(alClient);
        grid->SetDataSource(dts);
        // A test that puts its own handler here also stops the counting, so scrolls means nothing
        // from then on.
        cds->AfterScroll = [this](db::TDataSet&) { ++scrolls; };
        form.resize(600, 300);
        EXPECT_TRUE(guitest::Activate(&form));
    }

    // Row i gets 10+i March 2024, the text i+1 and 1234.5 times i+1, so Load(3) ends with 12 March
    // and 3703.5. More than 22 rows would run past 31 March.
    void Load(int rows) {
        // The setters below address columns by position, so this order and their numbers must
        // change together. EXTRA has no field object in the fixture and exists in the data alone.
        db::RowTable table({{"DTATUAVENREC", db::FieldType::DateTime, 0},
                            {"NRSEQVENREC", db::FieldType::String, 2},
                            {"DSCONTAREC", db::FieldType::String, 200},
                            {"VRATUAREC", db::FieldType::Float, 0},
                            {"IDSTATREC", db::FieldType::String, 1},
                            {"EXTRA", db::FieldType::String, 5}});
        for (int i = 0; i < rows; ++i) {
            const auto r = table.AppendRow();
            table.SetDateTime(r, 0, rtl::TDateTime::FromDate(2024, 3, 10 + i));
            table.SetText(r, 1, std::to_string(i + 1));
            table.SetText(r, 2, "Parcela " + std::to_string(i + 1));
            table.SetFloat(r, 3, 1234.5 * (i + 1));
            table.SetText(r, 4, "A");
            table.SetText(r, 5, "x");
        }
        cds->AssignTable(std::move(table));
    }
};

TEST_F(AccountsFixture, DefinedColumnsTakeTitlesFromFieldsAndKeepTheirWidths) {
    grid->AddColumn("DTATUAVENREC");
    // The empty title leaves the heading to the field's display label, while the next column
    // brings its own title, which wins over "Descrição".
    grid->AddColumn("NRSEQVENREC", {}, 38);
    grid->AddColumn("DSCONTAREC", "Histórico", 281);
    grid->AddColumn("VRATUAREC");
    Load(3);
    ASSERT_EQ(grid->VisibleColumnCount(), 4);  // EXTRA and the hidden field stay out
    EXPECT_EQ(grid->ShownTitle(0), "Vencimento");
    EXPECT_EQ(grid->ShownTitle(1), "Conta");
    EXPECT_EQ(grid->ShownTitle(2), "Histórico");
    EXPECT_EQ(grid->ShownWidth(1), 38);
    EXPECT_EQ(grid->ShownWidth(2), 281);
    EXPECT_GT(grid->ShownWidth(0), 38);  // derived from the field's display width
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // 1234.5 through "#,##0.00" gives a point for the thousands and a comma for the decimals.
    EXPECT_EQ(grid->CellText(0, 3), "1.234,50");
    EXPECT_EQ(grid->CellText(1, 3), "2.469,00");
    EXPECT_TRUE(grid->CellText(0, 0).startsWith("10/03/2024"));
}

TEST_F(AccountsFixture, WithoutColumnsEveryVisibleFieldShows) {
    Load(1);
    // Of the table's six columns EXTRA has no field and IDSTATREC is invisible, so four are left
    // and index 3 is the value.
    ASSERT_EQ(grid->VisibleColumnCount(), 4);
    EXPECT_EQ(grid->ShownTitle(3), "Valor");
}

TEST_F(AccountsFixture, SelectionMovesTheCurrentRowAndFiresAfterScroll) {
    Load(3);
    EXPECT_EQ(cds->RecNo(), 1u);
    // Drops whatever the load reported, so the totals below count the two user moves alone.
    scrolls = 0;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(cds->RecNo(), 2u);
    EXPECT_EQ(scrolls, 1);

    // Model rows count from 0 and RecNo from 1, so row 2 is record 3. visualRect answers in
    // viewport coordinates, which is why the click goes to the viewport.
    const QRect cell = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(cds->RecNo(), 3u);
    EXPECT_EQ(scrolls, 2);

    // And the other way: moving the set moves the selection.
    cds->First();
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

TEST_F(AccountsFixture, FailureWhileMovingIsShownAndTheGridFollowsTheSet) {
    Load(3);
    ScriptedInteraction ui;
    // Set after Load, so that filling the set cannot run into the throw.
    cds->AfterScroll = [](db::TDataSet&) { throw rtl::Exception("Falha ao carregar as contas."); };
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(ui.Errors(), QStringList{"Falha ao carregar as contas."});
    // Compares the two positions instead of naming a record: what matters is that grid and set
    // agree after the failure.
    EXPECT_EQ(grid->currentIndex().row(), static_cast<int>(cds->RecNo()) - 1);
}

TEST_F(AccountsFixture, ClosingTheSetEmptiesTheGridAndKeyHandlerCanSwallowKeys) {
    Load(2);
    cds->Close();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    Load(2);
    EXPECT_EQ(grid->model()->rowCount(), 2);

    QList<int> keys;
    // The key comes by reference, and setting it to 0 keeps the grid from acting on it. It is
    // noted before that, so the list still holds VK_DELETE.
    grid->OnKeyDown = [&](QObject*, int& key, TShiftState shift) {
        keys << key;
        if (key == VK_DELETE && shift.testFlag(ssCtrl))
            key = 0;
    };
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(keys, (QList<int>{VK_DELETE, VK_DOWN}));
    EXPECT_EQ(cds->RecordCount(), 2u);  // the grid never deletes
    EXPECT_EQ(cds->RecNo(), 2u);
}

TEST_F(AccountsFixture, OptionsAreKeptAndTheGridNeverEdits) {
    const TDBGridOptions options = dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                                   dgRowSelect | dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit;
    grid->SetOptions(options);
    EXPECT_EQ(grid->Options(), options);
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    grid->SetOptions(options | dgEditing);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(AccountsFixture, DataBoundTextAndNavigatorFollowTheCurrentRow) {
    auto* text = new TDBText(&form, "dbtNome");
    text->SetDataSource(dts);
    text->SetDataField("DSCONTAREC");
    auto* nav = new TDBNavigator(&form, "dbnPadrao");
    nav->SetDataSource(dts);
    // With no rows yet there is no record to show and nowhere to move.
    EXPECT_EQ(text->Caption(), "");
    EXPECT_FALSE(nav->Button(nbNext)->isEnabled());

    Load(3);
    EXPECT_EQ(text->Caption(), "Parcela 1");
    EXPECT_FALSE(nav->Button(nbPrior)->isEnabled());
    EXPECT_TRUE(nav->Button(nbNext)->isEnabled());
    nav->Button(nbLast)->click();
    EXPECT_EQ(cds->RecNo(), 3u);
    EXPECT_EQ(text->Caption(), "Parcela 3");
    EXPECT_FALSE(nav->Button(nbLast)->isEnabled());
    nav->Button(nbPrior)->click();
    EXPECT_EQ(text->Caption(), "Parcela 2");
}

}  // namespace
