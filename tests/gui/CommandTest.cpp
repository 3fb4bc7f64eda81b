/*
 * Drives the vcl controls as a user would, with clicks and keys, and checks what their handlers
 * and geometry do. CommandWindow and PagedWindow each build a small window whose handlers only
 * count their runs, so a test acts and then compares the counter. Each test makes its own window,
 * and the counters start at zero.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTabBar>

#include "GuiSupport.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace {

// A window with a Filter command as a tool button and a menu item with
// Ctrl+L, both running the same handler, counted.
struct CommandWindow {
    TForm* form = new TForm(nullptr, "frmComandos");
    TMainMenu* menu = new TMainMenu(form, "mnuMenu");
    TMenuItem* manutencao = new TMenuItem(form, "mnuManutencao", "&Manutenção");
    TMenuItem* filtro = new TMenuItem(form, "mnuFiltro", "&Filtro");
    TPanel* toolbar = new TPanel(form, "panMenu");
    TSpeedButton* button = new TSpeedButton(toolbar, "sbtFiltro");
    TEdit* edit = new TEdit(form, "edtAlgo");
    int runs = 0;

    CommandWindow() {
        menu->Add(manutencao);
        manutencao->Add(filtro);
        // 16460 is 16384 for Ctrl plus 76, the code of the letter L.
        filtro->SetShortCut(16460);
        toolbar->SetAlign(alTop);
        toolbar->SetHeight(30);
        button->SetBounds(183, 3, 20, 21);
        edit->SetBounds(10, 60, 80, 22);
        filtro->OnClick = [this](QObject*) { ++runs; };
        button->OnClick = [this](QObject*) { ++runs; };
        // A shortcut works only in the active window, so the form is activated before the edit
        // takes the focus.
        EXPECT_TRUE(guitest::Activate(form));
        edit->setFocus();
    }
    ~CommandWindow() { delete form; }
    // Sent to the edit on purpose: a shortcut that is not caught would reach a text field, where
    // typing shows.
    void PressCtrlL() { QTest::keyClick(edit, Qt::Key_L, Qt::ControlModifier); }
};

TEST(Commands, ShortCutValueIsCtrlPlusKeyCode) {
    EXPECT_EQ(ShortCut('L', ssCtrl), 16460);
    EXPECT_EQ(ShortCutToKeySequence(16460), QKeySequence(Qt::CTRL | Qt::Key_L));
    // VK_DELETE is a Windows key code, not a character, and has to be translated to Qt's own,
    // different value.
    EXPECT_EQ(ShortCutToKeySequence(ShortCut(VK_DELETE, ssCtrl)), QKeySequence(Qt::CTRL | Qt::Key_Delete));
}

TEST(Commands, EnabledMenuItemAndButtonRunByShortcutClickAndMenu) {
    CommandWindow w;
    w.PressCtrlL();
    EXPECT_EQ(w.runs, 1);
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.runs, 2);
    w.filtro->Action()->trigger();
    EXPECT_EQ(w.runs, 3);
    EXPECT_EQ(w.edit->text(), QString());  // the shortcut did not type an "l"
}

// Tries each route separately. Qt's click() and the vcl Click() are called directly, without the
// mouse, so the disabled state must hold there too.
TEST(Commands, DisabledItemAndButtonRunNeitherByClickNorByShortcut) {
    CommandWindow w;
    w.filtro->SetEnabled(false);
    w.button->SetEnabled(false);
    w.PressCtrlL();
    QTest::mouseClick(w.button, Qt::LeftButton);
    w.button->click();
    w.button->Click();
    w.filtro->Action()->trigger();
    w.filtro->Click();
    EXPECT_EQ(w.runs, 0);
}

TEST(Commands, ItemAndButtonKeepTheirOwnStates) {
    CommandWindow w;
    w.button->SetEnabled(false);  // the menu item stays on until the screen copies it
    EXPECT_TRUE(w.filtro->Enabled());
    // The button is off but the item is not, so this run counts. Once the state is copied, the
    // second Ctrl+L leaves the counter at 1.
    w.PressCtrlL();
    EXPECT_EQ(w.runs, 1);
    w.filtro->SetEnabled(w.button->Enabled());
    w.PressCtrlL();
    EXPECT_EQ(w.runs, 1);
}

TEST(Commands, MenuItemsInsertAtAPositionAndSeparatorsAreLines) {
    TForm form;
    TMenuItem root(&form, "mnuRaiz");
    std::vector<TMenuItem*> items;
    for (const char* name : {"a", "b", "c"}) {
        items.push_back(new TMenuItem(&form, name, name));
        root.Add(items.back());
    }
    auto* n1 = new TMenuItem(&form, "N1", "-");
    // Inserting at 1 turns a, b, c into a, N1, b, c. The actions of the Qt menu must follow the
    // same order as Items, or the screen would differ from what the code sees.
    root.Insert(1, n1);
    ASSERT_EQ(root.Count(), 4);
    EXPECT_EQ(root.Items(1), n1);
    EXPECT_TRUE(n1->IsLine());
    EXPECT_EQ(root.SubMenu()->actions().at(1), n1->Action());
    EXPECT_EQ(root.Items(2)->Name(), "b");
}

// The sheets take their tab positions from the order of creation: Lista is 0 and Detalhe is 1,
// with Lista active at the start.
struct PagedWindow {
    TForm form{nullptr, "frmPaginas"};
    TPageControl* pages = new TPageControl(&form, "pgcPadrao");
    TTabSheet* lista = new TTabSheet(pages, "tshFolhaDados", "Lista");
    TTabSheet* detalhe = new TTabSheet(pages, "tshFormulario", "Detalhe");
    TEdit* field = new TEdit(detalhe, "edtDetalhe");
    int changes = 0;
    PagedWindow() {
        pages->SetAlign(alClient);
        pages->OnChange = [this](QObject*) { ++changes; };
        EXPECT_TRUE(guitest::Activate(&form));
    }
    // Clicks the middle of the tab itself instead of calling SetActivePage, because OnChange
    // answers only to the user's choice.
    void ClickTab(int index) {
        QTabBar* bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

TEST(PageControl, PageSwitchedOffDisablesItsControlsAndCannotBeChosen) {
    PagedWindow w;
    w.detalhe->SetEnabled(false);
    EXPECT_FALSE(w.field->isEnabled());
    EXPECT_FALSE(w.pages->isTabEnabled(1));
    // The click on the disabled tab must change neither the page nor the counter; the same click
    // counts once the page is enabled again.
    w.ClickTab(1);
    EXPECT_EQ(w.pages->ActivePage(), w.lista);
    EXPECT_EQ(w.changes, 0);

    w.detalhe->SetEnabled(true);
    EXPECT_TRUE(w.field->isEnabled());
    w.ClickTab(1);
    EXPECT_EQ(w.pages->ActivePage(), w.detalhe);
    EXPECT_EQ(w.changes, 1);
}

TEST(PageControl, OnChangeRunsForTheUserNotForCode) {
    PagedWindow w;
    w.pages->SetActivePage(w.detalhe);
    // Going back to Lista matters: the click below is then a real change of page and must count
    // once.
    w.pages->SetActivePage(w.lista);
    EXPECT_EQ(w.changes, 0);
    w.ClickTab(1);
    EXPECT_EQ(w.changes, 1);
    EXPECT_EQ(w.pages->ActivePage(), w.detalhe);
}

// The client panel is aligned before the bottom and second panels, so it has to shrink as they
// take their places. Top edges add up to 30 + 35 = 65, the bottom panel starts at 300 - 25 = 275,
// and the client gets 275 - 65 = 210.
TEST(Layout, AlignedControlsStackAndTheClientFillsTheRest) {
    TForm form;
    form.resize(400, 300);
    form.show();
    TPanel* top = new TPanel(&form, "panTopo");
    TPanel* bottom = new TPanel(&form, "panBase");
    TPanel* client = new TPanel(&form, "panMeio");
    TPanel* second = new TPanel(&form, "panSegundo");
    top->SetHeight(30);
    bottom->SetHeight(25);
    second->SetHeight(35);
    top->SetAlign(alTop);
    client->SetAlign(alClient);
    bottom->SetAlign(alBottom);
    second->SetAlign(alTop);  // created later: under the first
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 30));
    EXPECT_EQ(second->geometry(), QRect(0, 30, 400, 35));
    EXPECT_EQ(bottom->geometry(), QRect(0, 275, 400, 25));
    EXPECT_EQ(client->geometry(), QRect(0, 65, 400, 210));
    // Only the client takes up the new height: 400 - 25 - 65 = 310.
    form.resize(500, 400);
    EXPECT_EQ(client->geometry(), QRect(0, 65, 500, 310));
}

}  // namespace
