// What the dialog shows when it opens, what it keeps between openings, and
// how the client choice and the working list go together.
#include "FilterDialogTest.h"

namespace filtertest {
namespace {

using DialogStateTest = FilterDialogTest;

TEST_F(DialogStateTest, FirstDisplayShowsTodayAndAllClients) {
    // Needs a run in which no dialog has been created yet, since later calls reuse the first one
    // and its state.
    ASSERT_EQ(frmFiltroRenego, nullptr);
    // The checks inside the action run only if the dialog appears. The flag keeps the test from
    // passing when it does not.
    bool shown = false;
    Open("01", [&](TfrmFiltroRenego& d) {
        shown = true;
        EXPECT_EQ(d.depPeriodoIni->GetDate(), rtl::Date());
        EXPECT_EQ(d.depPeriodoFin->GetDate(), rtl::Date());
        EXPECT_EQ(d.depPeriodoIni->Text(), QString::fromStdString(rtl::Date().ToString()));
        EXPECT_TRUE(d.rbtCliTodos->Checked());
        EXPECT_FALSE(d.rbtClieLista->Checked());
        EXPECT_FALSE(d.btnPesqClie->isEnabled());
        EXPECT_EQ(d.stClientes, "");
        EXPECT_FALSE(d.qryCliente->Active()) << "the client table is read only on demand";
        EXPECT_EQ(stEmpresa, "01") << "the company is handed over before the dialog shows";
    });
    EXPECT_TRUE(shown);
    ASSERT_NE(frmFiltroRenego, nullptr);
    EXPECT_TRUE(frmFiltroRenego->isHidden()) << "closing hides the dialog";
    // Nothing was confirmed, so these are the filter's starting values, and they match what the
    // dialog first showed.
    EXPECT_EQ(frmFiltroRenego->Filtro.Cliente.Todos, true);
    EXPECT_EQ(frmFiltroRenego->Filtro.PeriodoIni, rtl::Date());
    EXPECT_EQ(frmFiltroRenego->Filtro.PeriodoFin, rtl::Date());
}

// Follows one dialog through four displays and two history screens. The fields and the recorded
// filter are checked apart, because closing without confirming lets them differ until the next
// display.
TEST_F(DialogStateTest, LaterCallsReuseTheDialogAndHandTheCompanyEachTime) {
    const std::vector<std::string> codes = ClientCodes();
    ASSERT_GE(codes.size(), 2u);
    Open("01", [&](TfrmFiltroRenego& d) {
        d.depPeriodoIni->SetDate(Day(2026, 3, 1));
        d.depPeriodoFin->SetDate(Day(2026, 3, 10));
        Click(d.rbtClieLista);
        ui.QueuePickRows(std::vector<std::size_t>{0, 1});
        Press(d.btnPesqClie);
    });
    TfrmFiltroRenego* const dialog = frmFiltroRenego;
    ASSERT_NE(dialog, nullptr);
    // Cancelled: the fields keep what was left in them, the filter does not change.
    EXPECT_EQ(stEmpresa, "01");
    // Read from the hidden dialog: the dates typed in March are still there, while the filter
    // below still says today.
    EXPECT_EQ(dialog->depPeriodoIni->GetDate(), Day(2026, 3, 1));
    EXPECT_EQ(dialog->depPeriodoFin->GetDate(), Day(2026, 3, 10));
    EXPECT_EQ(dialog->stClientes, Join({codes[0], codes[1]}));
    EXPECT_FALSE(dialog->qryCliente->Active()) << "closing closes the client query";
    EXPECT_TRUE(dialog->Filtro.Cliente.Todos);
    EXPECT_EQ(dialog->Filtro.PeriodoIni, rtl::Date());

    // The next display goes back to the confirmed filter: all clients, today.
    Open("02", [&](TfrmFiltroRenego& d) {
        // Compares addresses, so a second dialog with equal contents would fail.
        EXPECT_EQ(&d, dialog);
        EXPECT_EQ(stEmpresa, "02");
        EXPECT_TRUE(d.rbtCliTodos->Checked());
        EXPECT_FALSE(d.rbtClieLista->Checked());
        EXPECT_FALSE(d.btnPesqClie->isEnabled());
        EXPECT_EQ(d.stClientes, "") << "turning \"Todos\" back on empties the list";
        EXPECT_EQ(d.depPeriodoIni->GetDate(), rtl::Date());
        EXPECT_EQ(d.depPeriodoFin->GetDate(), rtl::Date());
    });
    EXPECT_EQ(frmFiltroRenego, dialog);

    // The same code again is still handed over.
    stEmpresa = "99";
    // The global was overwritten with "99" first; otherwise the "02" of the previous call would
    // pass even if nothing were handed over. Without an action, Open() queues no answer, yet this
    // display counts as the third.
    Open("02");
    EXPECT_EQ(stEmpresa, "02");
    EXPECT_EQ(ui.ModalCount(), 3);

    // A new history screen gets the same dialog.
    CloseScreen();
    // The pointer has to be renewed, because the screen it pointed to has been closed.
    screen = &OpenScreen();
    Open("03", [&](TfrmFiltroRenego& d) { EXPECT_EQ(&d, dialog); });
    EXPECT_EQ(frmFiltroRenego, dialog);
    EXPECT_EQ(stEmpresa, "03");
}

// Closing without confirming: the next display puts back the confirmed choice
// and dates, and the working list survives only where no radio button turns on.
TEST_F(DialogStateTest, ActivationRestoresTheConfirmedChoiceAndDates) {
    const rtl::TDateTime start = Day(2026, 1, 1), end = Day(2026, 6, 15);
    const std::vector<std::string> codes = ClientCodes();
    ASSERT_GE(codes.size(), 4u);
    // The two lists share no client, so the expected text shows which of them is in the dialog.
    const std::vector<std::string> confirmedList{codes[0], codes[2]};
    const std::vector<std::string> otherList{codes[1], codes[3]};

    // One way to leave the dialog unconfirmed: confirmAll selects the filter confirmed beforehand,
    // act is what is done and abandoned afterwards, and listaOn and workingList are what the next
    // display must show.
    struct Case {
        const char* name;
        bool confirmAll;
        std::function<void(TfrmFiltroRenego&)> act;
        bool listaOn;
        std::string workingList;
    };
    // In the second case "Lista" comes back on but empty, because turning it on clears the list,
    // even though the filter still holds the confirmed clients. In the third, "Lista" was on all
    // along, so no button turns on and the abandoned pick stays in place of the confirmed one.
    const Case cases[] = {
        {"all confirmed, a list picked", true,
         [&](TfrmFiltroRenego& d) {
             Click(d.rbtClieLista);
             ui.QueuePickRows(RowsOf(otherList));
             Press(d.btnPesqClie);
             ASSERT_EQ(d.stClientes, Join(otherList));
         },
         false, ""},
        {"list confirmed, \"Todos\" turned on", false, [&](TfrmFiltroRenego& d) { Click(d.rbtCliTodos); }, true,
         ""},
        {"list confirmed, another list picked", false,
         [&](TfrmFiltroRenego& d) {
             ui.QueuePickRows(RowsOf(otherList));
             Press(d.btnPesqClie);
         },
         true, Join(otherList)},
        {"list confirmed, only the dates changed", false, [](TfrmFiltroRenego&) {}, true, Join(confirmedList)},
    };
    // Each pass has three displays: one confirms a filter, one changes the dialog and leaves it,
    // and one looks at what came back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Confirm("02", start, end, c.confirmAll ? std::vector<std::string>{} : confirmedList))
            << "the confirmation closes the dialog";
        Open("02", [&](TfrmFiltroRenego& d) {
            // Right after a confirmation the display matches it, list included.
            EXPECT_EQ(d.rbtClieLista->Checked(), !c.confirmAll);
            EXPECT_EQ(d.btnPesqClie->isEnabled(), !c.confirmAll);
            EXPECT_EQ(d.stClientes, c.confirmAll ? "" : Join(confirmedList));
            // These dates differ from the confirmed period and from today, so the third display
            // can show the right ones only by restoring them.
            d.depPeriodoIni->SetDate(Day(2025, 5, 5));
            d.depPeriodoFin->SetDate(Day(2025, 5, 6));
            c.act(d);
        });
        ASSERT_NE(frmFiltroRenego, nullptr);
        // Until the next display the fields hold what was left in them.
        EXPECT_EQ(frmFiltroRenego->depPeriodoIni->GetDate(), Day(2025, 5, 5));
        EXPECT_EQ(frmFiltroRenego->depPeriodoFin->GetDate(), Day(2025, 5, 6));
        Open("02", [&](TfrmFiltroRenego& d) {
            EXPECT_EQ(d.rbtClieLista->Checked(), c.listaOn);
            EXPECT_EQ(d.rbtCliTodos->Checked(), !c.listaOn);
            EXPECT_EQ(d.btnPesqClie->isEnabled(), c.listaOn);
            EXPECT_EQ(d.stClientes, c.workingList);
            EXPECT_EQ(d.depPeriodoIni->GetDate(), start);
            EXPECT_EQ(d.depPeriodoFin->GetDate(), end);
            // In the third case this differs from the working list above: the filter holds the
            // confirmed clients and the dialog the abandoned ones.
            EXPECT_EQ(d.Filtro.Cliente.Lista, c.confirmAll ? "" : Join(confirmedList))
                << "closing without confirming leaves the filter alone";
            // Only the second case gets here. Confirming is refused because the working list is
            // what counts, not the list in the filter.
            if (c.listaOn && c.workingList.empty()) {
                Press(d.sbtConfirma);
                EXPECT_EQ(ui.Errors().value(0), "Cliente deve ser informado.");
                EXPECT_TRUE(d.Modal());
            }
        });
        // The refusal in the second case leaves a message on record, and the next pass should not
        // start with it.
        ui.ClearRecord();
    }
}

// Takes the list through every way a radio button is used here: a click on the one already on, a
// click on the other, and a focus change. Only those that turn a button on may empty it.
TEST_F(DialogStateTest, TurningARadioButtonOnEmptiesTheWorkingList) {
    const std::vector<std::string> codes = ClientCodes();
    ASSERT_GE(codes.size(), 3u);
    Open("01", [&](TfrmFiltroRenego& d) {
        Click(d.rbtClieLista);
        EXPECT_TRUE(d.btnPesqClie->isEnabled());
        // Rows 1 and 2 rather than 0, so the later pick of row 0 gives a text that cannot be left
        // over from this one.
        ui.QueuePickRows(std::vector<std::size_t>{1, 2});
        Press(d.btnPesqClie);
        ASSERT_EQ(d.stClientes, Join({codes[1], codes[2]}));

        Click(d.rbtClieLista);  // already on: nothing runs
        EXPECT_EQ(d.stClientes, Join({codes[1], codes[2]}));
        EXPECT_TRUE(d.btnPesqClie->isEnabled());

        Click(d.rbtCliTodos);
        EXPECT_EQ(d.stClientes, "");
        EXPECT_FALSE(d.btnPesqClie->isEnabled());

        Click(d.rbtClieLista);
        EXPECT_EQ(d.stClientes, "") << "\"Lista\" starts from nothing picked";
        EXPECT_TRUE(d.btnPesqClie->isEnabled());

        // Moving the focus onto "Todos" while it is off turns it on.
        ui.QueuePickRows(std::vector<std::size_t>{0});
        Press(d.btnPesqClie);
        ASSERT_EQ(d.stClientes, codes[0]);
        moduletest::FocusInto(d.depPeriodoIni);
        moduletest::FocusInto(d.rbtCliTodos);
        EXPECT_TRUE(d.rbtCliTodos->Checked());
        EXPECT_EQ(d.stClientes, "");
        EXPECT_FALSE(d.btnPesqClie->isEnabled());
    });
    EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
}

}  // namespace
}  // namespace filtertest
