// Quitting and unloading a module with a screen open ask first, by the keys
// a person uses; with nothing open they just do it.
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

// Works the main window by keystrokes and checks when quitting or unloading a module must stop to
// ask. Each test queues its answer in people before the keys that bring up the question, since a
// window with no answer waiting is dismissed with Esc and recorded as unexpected. What is left
// afterwards, such as the rows, the focus and the open screens, shows whether the answer was
// obeyed.
class NoWorkLostTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // The main window may close here; the test program goes on.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        // The setting goes back only after the base teardown, so a last window closed during it
        // still does not quit the program.
        DesktopTest::TearDown();
        QApplication::setQuitOnLastWindowClosed(true);
    }
    bool ScreenOpen() const {
        // A closed subwindow may still wait for its deferred delete and be listed until then, so
        // those deletes are carried out before the list is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !shell->MainWindow().MdiArea()->subWindowList().isEmpty();
    }
    // Módulos > Descarregar módulo > the screen's module, by keys.
    static void ChooseUnload() {
        Key(Qt::Key_D, Qt::AltModifier);
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on.
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
        Settle();
        auto* unload = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(unload, nullptr);
        // The active popup is looked up again after the second D, and its name proves that the
        // submenu opened and not just the first menu.
        ASSERT_EQ(unload->objectName(), QStringLiteral("mnuDescarregarModulo"));
        EXPECT_EQ(unload->actions().value(0)->text(),
                  QStringLiteral("REC22000 - Histórico de Renegociação Financeira"))
            << "the screen's name, not its library's";
        QTest::keyClick(unload, Qt::Key_Down);
        QTest::keyClick(unload, Qt::Key_Return);
        Settle();
    }
};

TEST_F(NoWorkLostTest, QuittingWithAScreenOpenAsksAndNoKeepsEverything) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    const int rows = ListRows();
    // With no rows, the later comparison of row counts would prove nothing.
    ASSERT_GT(rows, 0);
    const struct {
        const char* how;
        int key;
        Qt::KeyboardModifiers modifiers;
    } quits[] = {{"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier}, {"Alt+S", Qt::Key_S, Qt::AltModifier}};
    for (const auto& q : quits) {
        SCOPED_TRACE(q.how);
        // Emptied on each pass, so that the one message expected below belongs to this way of
        // quitting.
        people.Clear();
        people.Queue(PressKey(Qt::Key_N));
        Key(q.key, q.modifiers);
        ASSERT_EQ(people.Messages().size(), 1);
        EXPECT_EQ(people.Messages()[0], QStringLiteral("Há telas abertas (Histórico de Renegociação Financeira). "
                                                       "Sair do sistema fecha todas elas. Deseja sair?"));
        EXPECT_TRUE(shell->MainWindow().isVisible());
        EXPECT_EQ(ListRows(), rows);
        EXPECT_EQ(Focus(), List());
    }
    // Enter alone answers no too.
    people.Queue(PressKey(Qt::Key_Return));
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(shell->MainWindow().isVisible());

    // Yes comes last, because it closes the window that the earlier steps need.
    people.Queue(PressKey(Qt::Key_S));
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(shell->MainWindow().isVisible()) << "yes quits";
}

TEST_F(NoWorkLostTest, WithNoScreenOpenQuittingAsksNothing) {
    Key(Qt::Key_J, Qt::AltModifier);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F);  // Fechar todas
    Settle();
    ASSERT_FALSE(ScreenOpen());
    QTest::keyClick(&shell->MainWindow(), Qt::Key_Q, Qt::ControlModifier);
    Settle();
    // Titles covers every modal window, so a dialog that is not a message box would be caught too.
    EXPECT_TRUE(people.Titles().isEmpty());
    EXPECT_FALSE(shell->MainWindow().isVisible());
}

TEST_F(NoWorkLostTest, UnloadingTheModuleOfAnOpenScreenAsksFirst) {
    people.Queue(PressKey(Qt::Key_N));
    ChooseUnload();
    ASSERT_EQ(people.Messages().size(), 1);
    EXPECT_EQ(people.Messages()[0],
              QStringLiteral("Descarregar o módulo fecha as telas abertas dele (Histórico de Renegociação "
                             "Financeira). Deseja continuar?"));
    EXPECT_TRUE(ScreenOpen());
    EXPECT_EQ(Focus(), CodeField());

    people.Queue(PressKey(Qt::Key_S));
    ChooseUnload();
    EXPECT_FALSE(ScreenOpen());
    // Opening by code after the unload shows that the module can be loaded a second time.
    EXPECT_TRUE(shell->OpenScreen(QStringLiteral("REC22000"))) << "and it opens again afresh";
    EXPECT_TRUE(ScreenOpen());
}

}  // namespace
}  // namespace desktoptest
