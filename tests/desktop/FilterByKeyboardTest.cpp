// The filter dialog with the keyboard only: dates typed, Enter and Esc, Tab
// to the buttons.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTableView>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class FilterByKeyboardTest : public DesktopTest {
protected:
    // Leaves a valid company so the dialog opens, and runs `inside` in it.
    void InDialog(ModalAnswers::Answer inside) { ChooseCompany(QStringLiteral("01"), std::move(inside)); }
};

TEST_F(FilterByKeyboardTest, EnterConfirmsAndEscCancels) {
    InDialog(ConfirmPeriodByKeyboard());
    EXPECT_EQ(ListRows(), 9);  // company 01's renegotiations in the seeded data
    EXPECT_EQ(Focus()->window(), &shell->MainWindow());

    people.Queue(PressKey(Qt::Key_Escape));
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(people.Titles().size(), 2);
    EXPECT_EQ(ListRows(), 9) << "a cancelled filter keeps the list";
}

TEST_F(FilterByKeyboardTest, TabReachesTheButtonsWhichShowTheirKeys) {
    QStringList reached;
    InDialog([&reached](QWidget& dialog) {
        for (int i = 0; i < 8; ++i) {
            Key(Qt::Key_Tab);
            reached << Focus()->objectName();
        }
        for (const char* name : {"sbtConfirma", "sbtCancelar", "btfOpcoes"})
            reached << dialog.findChild<QWidget*>(QString::fromLatin1(name))->toolTip();
        Key(Qt::Key_Escape);
    });
    EXPECT_TRUE(reached.contains(QStringLiteral("sbtConfirma"))) << reached.join(' ').toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("sbtCancelar")));
    EXPECT_TRUE(reached.contains(QStringLiteral("btfOpcoes")));
    EXPECT_TRUE(reached.contains(QStringLiteral("Confirmar (Enter)")));
    EXPECT_TRUE(reached.contains(QStringLiteral("Cancelar (Esc)")));
}

}  // namespace
}  // namespace desktoptest
