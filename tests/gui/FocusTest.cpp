/*
 * Checks when panels report that the keyboard focus enters or leaves them, with real windows and
 * Qt's own focus changes. Handlers write to a log, which a test clears once the starting focus is
 * set and then compares in order. Moves inside a panel or between windows must leave the log
 * empty, while moves across a panel's edge must give the exits before the enters. The last test
 * sends Tab keys through a page control, both in a window of its own and inside a main window.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QTabBar>

#include "GuiSupport.h"
#include "rtl/Exceptions.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"
#include "vcl/testing/ScriptedInteraction.h"

using namespace vcl;

namespace {

// Two panels side by side, each with edits, recording enter/exit in order.
struct PanelWindow {
    // Members are initialised in the order they are declared, so the form must come before its
    // panels and each panel before its edits.
    TForm* form = new TForm(nullptr, "frmPaineis");
    TPanel* panA = new TPanel(form, "panA");
    TEdit* a1 = new TEdit(panA, "a1");
    TEdit* a2 = new TEdit(panA, "a2");
    TPanel* panB = new TPanel(form, "panB");
    TEdit* b1 = new TEdit(panB, "b1");
    QStringList log;

    // With mdiChild the form is shown inside the application's main window, so the main form has
    // to be set before this runs. Otherwise it becomes an active window of its own, which focus
    // changes need.
    explicit PanelWindow(bool mdiChild = false) {
        panA->SetBounds(0, 0, 200, 60);
        a1->SetBounds(5, 5, 80, 22);
        a2->SetBounds(90, 5, 80, 22);
        panB->SetBounds(0, 70, 200, 60);
        b1->SetBounds(5, 5, 80, 22);
        for (TPanel* p : {panA, panB}) {
            // A sender other than the panel itself adds a "?" to the entry, so the plain log
            // comparisons also catch a wrong sender.
            p->OnEnter = [this, p](QObject* s) { log << "enter " + p->Name() + (s == p ? "" : "?"); };
            p->OnExit = [this, p](QObject* s) { log << "exit " + p->Name() + (s == p ? "" : "?"); };
        }
        if (mdiChild) {
            form->SetFormStyle(fsMDIChild);
            form->Show();
        } else {
            EXPECT_TRUE(guitest::Activate(form));
        }
    }
    ~PanelWindow() { delete form; }
    void Focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        // Lets anything posted by the focus change run before the caller looks at the log.
        QCoreApplication::processEvents();
    }
};

TEST(PanelFocus, EnterAndExitOnlyWhenCrossingThePanelEdge) {
    PanelWindow w;
    w.Focus(w.a1);
    // Putting the focus into a1 has already entered panA; that entry is not part of what is
    // tested.
    w.log.clear();

    w.Focus(w.a2);  // inside the same panel
    EXPECT_TRUE(w.log.isEmpty());

    w.Focus(w.b1);
    EXPECT_EQ(w.log, (QStringList{"exit panA", "enter panB"}));

    w.log.clear();
    w.Focus(w.a2);
    EXPECT_EQ(w.log, (QStringList{"exit panB", "enter panA"}));
}

TEST(PanelFocus, GoingToAnotherWindowAndBackIsNeitherExitNorEnter) {
    PanelWindow w;
    w.Focus(w.a1);
    w.log.clear();

    // A second top-level window takes the focus away and is then hidden, so panA loses the focus
    // without any other panel of its window getting it.
    TForm dialog(nullptr, "frmDialogo");
    TEdit* edit = new TEdit(&dialog, "edtDialogo");
    ASSERT_TRUE(guitest::Activate(&dialog));
    edit->setFocus();
    QCoreApplication::processEvents();
    dialog.hide();
    ASSERT_TRUE(guitest::Activate(w.form));
    QCoreApplication::processEvents();

    EXPECT_TRUE(w.log.isEmpty()) << w.log.join(", ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), w.a1);

    // The memory of the window was kept: leaving the panel now still exits it.
    w.Focus(w.b1);
    EXPECT_EQ(w.log, (QStringList{"exit panA", "enter panB"}));
}

TEST(PanelFocus, SwitchingBetweenChildWindowsIsNeitherExitNorEnter) {
    TMdiMainForm main;
    main.resize(900, 700);
    Application().SetMainForm(&main);
    ASSERT_TRUE(guitest::Activate(&main));
    // On the heap so that both child windows can be deleted while the main window still exists.
    auto* w = new PanelWindow(true);
    TForm* other = new TForm(nullptr, "frmOutra");
    auto* otherEdit = new TEdit(other, "edtOutra");
    other->SetFormStyle(fsMDIChild);
    other->Show();

    main.MdiArea()->setActiveSubWindow(w->form->SubWindow());
    w->Focus(w->a1);
    w->log.clear();
    main.MdiArea()->setActiveSubWindow(other->SubWindow());
    otherEdit->setFocus();
    QCoreApplication::processEvents();
    // Proves that the focus really went to the other child window; if it hadn't, the empty log
    // below would mean nothing.
    ASSERT_EQ(QApplication::focusWidget(), otherEdit);
    main.MdiArea()->setActiveSubWindow(w->form->SubWindow());
    w->Focus(w->a1);
    EXPECT_TRUE(w->log.isEmpty()) << w->log.join(", ").toStdString();

    w->Focus(w->b1);
    EXPECT_EQ(w->log, (QStringList{"exit panA", "enter panB"}));
    delete w;
    delete other;
    Application().SetMainForm(nullptr);
}

TEST(PanelFocus, ExitHandlerThatMovesFocusBackTakesOver) {
    PanelWindow w;
    w.Focus(w.a1);
    w.log.clear();
    // Like a validation that fails: back into the panel, then abandon.
    w.panA->OnExit = [&](QObject*) {
        w.log << "exit panA";
        // Moves the focus again while the first move is still being handled. Abort then leaves the
        // handler by an exception, which must neither show a message nor undo this move.
        w.a1->setFocus();
        rtl::Abort();
    };
    // Stands in for real message boxes and records them, so the test can tell that none was shown.
    ScriptedInteraction ui;
    w.Focus(w.b1);

    EXPECT_EQ(QApplication::focusWidget(), w.a1);
    // panB never saw the focus arrive: its enter was dropped with the move.
    EXPECT_FALSE(w.log.contains("enter panB"));
    EXPECT_TRUE(ui.Messages().empty());  // the abort is silent
}

TEST(PanelFocus, NestedPanelsExitInnermostFirstAndEnterOutermostFirst) {
    TForm form(nullptr, "frmAninhado");
    TPanel* outer = new TPanel(&form, "panFora");
    TPanel* inner = new TPanel(outer, "panDentro");
    TEdit* deep = new TEdit(inner, "edtFundo");
    TEdit* other = new TEdit(&form, "edtOutro");
    outer->SetBounds(0, 0, 200, 100);
    inner->SetBounds(5, 5, 150, 50);
    other->SetBounds(0, 120, 80, 22);
    QStringList log;
    // Coming from edtOutro both panel edges are crossed, so one focus change logs two entries. The
    // log is compared straight after setFocus, with no event processing, so the handlers have to
    // run within that call.
    for (TPanel* p : {outer, inner}) {
        p->OnEnter = [&log, p](QObject*) { log << "enter " + p->Name(); };
        p->OnExit = [&log, p](QObject*) { log << "exit " + p->Name(); };
    }
    ASSERT_TRUE(guitest::Activate(&form));
    other->setFocus();
    log.clear();
    deep->setFocus();
    EXPECT_EQ(log, (QStringList{"enter panFora", "enter panDentro"}));
    log.clear();
    other->setFocus();
    EXPECT_EQ(log, (QStringList{"exit panDentro", "exit panFora"}));
}

// A panel above a page control, as the history screen has: Tab out of the
// panel goes into the active page, the tabs are a Shift+Tab back, and the
// panel's exit runs once, for the move into the page.
TEST(PanelFocus, TabFromAPanelGoesIntoTheActivePageNotOntoItsTabs) {
    for (bool mdiChild : {false, true}) {
        SCOPED_TRACE(mdiChild ? "inside the main window" : "a window of its own");
        // Made in both rounds, but only shown and set as main form in the round with a child
        // window.
        TMdiMainForm main;
        if (mdiChild) {
            main.resize(700, 500);
            ASSERT_TRUE(guitest::Activate(&main));
            Application().SetMainForm(&main);
        }
        auto* form = new TForm(nullptr, "frmLista");
        auto* panel = new TPanel(form, "panEmpresa");
        auto* code = new TEdit(panel, "medCdEmpresa");
        auto* pages = new TPageControl(form, "pgcPadrao");
        auto* list = new TTabSheet(pages, "tshFolhaDados", "Lista");
        auto* grid = new TEdit(list, "dbgPadrao");
        auto* detail = new TTabSheet(pages, "tshFormulario", "Detalhe");
        auto* account = new TEdit(detail, "dbgContaOrigem");
        panel->SetBounds(0, 0, 300, 35);
        code->SetBounds(5, 5, 40, 22);
        pages->SetBounds(0, 40, 300, 200);
        grid->SetBounds(5, 5, 100, 22);
        account->SetBounds(5, 5, 100, 22);
        QStringList log;
        panel->OnExit = [&log](QObject*) { log << "exit"; };
        if (mdiChild) {
            form->SetFormStyle(fsMDIChild);
            form->Show();
        } else {
            ASSERT_TRUE(guitest::Activate(form));
        }
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        // Comparing with a list of one entry also catches an exit that runs twice.
        EXPECT_EQ(log, QStringList{"exit"});
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(pages->tabBar()));
        QTest::keyClick(pages->tabBar(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), grid);

        // With the other page on show the same Tab has to land in its edit, so the target isn't
        // simply the first page.
        pages->SetActivePage(detail);
        code->setFocus();
        QTest::keyClick(code, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), account) << "the page on show";
        // A child window sits inside its frame, and deleting the frame deletes the form with it.
        // Without a frame the form itself is deleted.
        if (form->SubWindow())
            delete form->SubWindow();
        else
            delete form;
        Application().SetMainForm(nullptr);
    }
}

}  // namespace
