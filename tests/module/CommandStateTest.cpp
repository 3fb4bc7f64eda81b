// Which commands the history screen offers for each company, list and page.
#include <QTabBar>
#include <QTest>

#include "ModuleFixture.h"

namespace moduletest {
namespace {

// Closed and Empty differ only in whether the dataset is open. The table below expects the same
// commands for both, so only rows change the outcome.
enum class List { Closed, Empty, Rows };
enum class Page { List, Detail };

// The member order is a contract: Read and the expected values fill the struct by position, so a
// swapped or inserted member would shift their meaning without a compile error.
struct States {
    bool excluir, filtro, verificar, procurar, detalhe;
    bool operator==(const States&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of States. Without it a failed comparison would print the struct as raw bytes.
void PrintTo(const States& s, std::ostream* os) {
    *os << "{Excluir " << s.excluir << ", Filtro " << s.filtro << ", Atualizar " << s.verificar
        << ", Procurar " << s.procurar << ", Detalhe " << s.detalhe << "}";
}

class CommandStateTest : public ModuleTest {
protected:
    // Puts the screen into a given state without computing the commands, so a test calls Habilita
    // after this and before it reads any state.
    void Arrange(TfrmRenegociacao& screen, const char* company, List list, Page page) {
        screen.medCdEmpresa->SetText(QString::fromLatin1(company));
        switch (list) {
            case List::Closed: screen.cdsRenegociacao->Close(); break;
            case List::Empty: LoadList(screen, 0); break;
            case List::Rows: LoadList(screen, 2); break;
        }
        screen.pgcPadrao->SetActivePage(page == Page::List ? screen.tshFolhaDados : screen.tshFormulario);
    }

    // Four values come from buttons, the fifth from the detail page itself, which is enabled and
    // disabled like a command.
    static States Read(TfrmRenegociacao& s) {
        return {s.sbtExcluir->Enabled(), s.sbtFiltro->Enabled(), s.sbtVerificar->Enabled(),
                s.sbtProcurar->Enabled(), s.tshFormulario->Enabled()};
    }

    // Every menu item holds its button's state, the detail page Delete's.
    static void ExpectPairsInStep(TfrmRenegociacao& s) {
        // These checks are non-fatal, so one call reports each pair that is out of step and not
        // just the first.
        EXPECT_EQ(s.mnuExcluir->Enabled(), s.sbtExcluir->Enabled());
        EXPECT_EQ(s.mnuFiltro->Enabled(), s.sbtFiltro->Enabled());
        EXPECT_EQ(s.mnuVerificar->Enabled(), s.sbtVerificar->Enabled());
        EXPECT_EQ(s.mnuProcurar->Enabled(), s.sbtProcurar->Enabled());
        EXPECT_EQ(s.tshFormulario->Enabled(), s.sbtExcluir->Enabled());
    }
};

// The rows spell out the rules. A blank company, "  " included, switches everything off even over
// a filled list. With a company, Verificar is on throughout, Filtro needs the list page, Excluir
// and the detail page need rows, and Procurar needs both rows and the list page.
TEST_F(CommandStateTest, HabilitaFollowsCompanyListAndPage) {
    constexpr States kAllOff{false, false, false, false, false};
    const struct {
        const char* company;
        List list;
        Page page;
        States expected;
    } cases[] = {
        {"", List::Closed, Page::List, kAllOff},
        {"", List::Rows, Page::List, kAllOff},
        {"", List::Rows, Page::Detail, kAllOff},
        {"  ", List::Rows, Page::List, kAllOff},
        {"01", List::Closed, Page::List, {false, true, true, false, false}},
        {"01", List::Empty, Page::List, {false, true, true, false, false}},
        {"01", List::Closed, Page::Detail, {false, false, true, false, false}},
        {"01", List::Empty, Page::Detail, {false, false, true, false, false}},
        {"01", List::Rows, Page::List, {true, true, true, true, true}},
        {"01", List::Rows, Page::Detail, {true, false, true, false, true}},
    };
    TfrmRenegociacao& screen = OpenScreen();
    // One screen serves all the cases, so Habilita must also undo what the case before left
    // enabled or disabled.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "empresa '" << c.company << "', lista " << int(c.list)
                                        << ", página " << int(c.page));
        Arrange(screen, c.company, c.list, c.page);
        screen.Habilita();
        EXPECT_EQ(Read(screen), c.expected);
        ExpectPairsInStep(screen);
    }
}

TEST_F(CommandStateTest, EnteringTheCompanyPanelClosesTheListAndSwitchesEverythingOff) {
    TfrmRenegociacao& screen = OpenScreen();
    Arrange(screen, "01", List::Rows, Page::List);
    screen.Habilita();
    // Guards the test: if the commands were off already, finding them off at the end would prove
    // nothing.
    ASSERT_TRUE(screen.sbtExcluir->Enabled());
    LoadList(screen, 3);
    // Compares whether the dataset is open before and after, not its row count.
    const int accountsBefore = int(screen.cdsContaOrigem->Active());

    FocusInto(screen.dbgPadrao);
    FocusInto(screen.medCdEmpresa);  // the focus moves into the panel from outside

    EXPECT_FALSE(screen.cdsRenegociacao->Active());
    EXPECT_EQ(Read(screen), (States{false, false, false, false, false}));
    ExpectPairsInStep(screen);
    EXPECT_EQ(screen.medCdEmpresa->Text(), "01") << "entering clears no field";
    // An empty first cell shows that the grid has let go of the closed list's rows as well.
    EXPECT_EQ(screen.dbgPadrao->CellText(0, 1), QString());
    EXPECT_EQ(int(screen.cdsContaOrigem->Active()), accountsBefore) << "account lists keep their rows";
}

TEST_F(CommandStateTest, SwitchingPagesRecomputesTheCommands) {
    TfrmRenegociacao& screen = OpenScreen();
    Arrange(screen, "01", List::Rows, Page::List);
    screen.Habilita();
    QTabBar* tabs = screen.pgcPadrao->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // A real click on the tab, with no further call to Habilita, so the states read next can only
    // come from the screen's own reaction to the page change.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(screen.pgcPadrao->ActivePage(), screen.tshFormulario);
    EXPECT_EQ(Read(screen), (States{true, false, true, false, true}));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(Read(screen), (States{true, true, true, true, true}));
    ExpectPairsInStep(screen);
}

TEST_F(CommandStateTest, ASwitchedOffCommandRunsNeitherByClickNorByShortcut) {
    TfrmRenegociacao& screen = OpenScreen();
    Arrange(screen, "", List::Closed, Page::List);
    screen.Habilita();
    FocusInto(screen.dbgPadrao);

    // Click is called on the disabled button and menu item directly, then the shortcuts are sent
    // to the focused grid, so each way into the command is tried.
    screen.sbtFiltro->Click();
    screen.mnuFiltro->Click();
    QTest::keyClick(screen.dbgPadrao, Qt::Key_L, Qt::ControlModifier);
    screen.sbtExcluir->Click();
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ui.ModalCount(), 0);
    EXPECT_TRUE(ui.Confirmations().isEmpty());

    // Switched on, the same shortcut opens the filter dialog.
    Arrange(screen, "01", List::Closed, Page::List);
    // The counterpart of the checks above: a shortcut bound to nothing would pass those, so it has
    // to work once the command is enabled.
    screen.Habilita();
    FocusInto(screen.dbgPadrao);
    const int shownBefore = ui.ModalCount();  // leaving the panel asked for a filter
    QTest::keyClick(screen.dbgPadrao, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(ui.ModalCount(), shownBefore + 1);
}

}  // namespace
}  // namespace moduletest
