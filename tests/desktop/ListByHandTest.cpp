// The list as a person browses it: keys and clicks, leaving it by Tab, the
// pages by keyboard, Find, Refresh, Filter and Delete by their shortcuts.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class ListByHandTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
        ASSERT_GT(ListRows(), 3);
        ClickRow(2);
    }
    void ClickRow(int row) {
        Click(List()->viewport(), List()->visualRect(List()->model()->index(row, 1)).center());
        ASSERT_EQ(Focus(), List());
    }
    QTabWidget* Pages() const { return Find<QTabWidget>("pgcPadrao"); }
    QString ActivePage() const { return Pages()->currentWidget()->objectName(); }
};

TEST_F(ListByHandTest, KeysAndClicksMoveTheRowAndTabbingOutKeepsIt) {
    EXPECT_EQ(ListCurrentRow(), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(ListCurrentRow(), 3);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ListCurrentRow(), 0);
    ClickRow(3);
    EXPECT_EQ(ListCurrentRow(), 3);
    // Tab leaves a grid that selects rows at once, without moving through its
    // cells into other rows; back to the page tabs the row stays.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), Pages()->tabBar());
    EXPECT_EQ(ListCurrentRow(), 3);
    EXPECT_EQ(Find<QLabel>("dbtNome")->text(), ListCell(3, 1));
}

TEST_F(ListByHandTest, TheControlKeysSwitchPagesWithoutMovingTheList) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* page;
    } steps[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, "tshFormulario"},
        {Qt::Key_PageUp, Qt::ControlModifier, "tshFolhaDados"},
        {Qt::Key_Tab, Qt::ControlModifier, "tshFormulario"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "tshFolhaDados"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.page);
        Key(s.key, s.modifiers);
        EXPECT_EQ(ActivePage(), QString::fromLatin1(s.page));
        EXPECT_EQ(ListCurrentRow(), 2);
    }
    // The filter command follows the page, as after a click on a tab.
    EXPECT_TRUE(Find<QWidget>("sbtFiltro")->isEnabled());
}

TEST_F(ListByHandTest, FindIgnoresAccentsAndCase) {
    const int before = ListCurrentRow();
    people.Queue([](QWidget&) {
        Type(QStringLiteral("CONCEICAO"));
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_NE(ListCurrentRow(), before);
    EXPECT_TRUE(ListCell(ListCurrentRow(), 1).contains(QStringLiteral("Conceição"))) << ListCell(ListCurrentRow(), 1).toStdString();
}

TEST_F(ListByHandTest, RefreshFilterAndDeleteByTheirShortcuts) {
    const int rows = ListRows();
    Key(Qt::Key_F5);
    EXPECT_EQ(ListRows(), rows);

    people.Queue(PressKey(Qt::Key_Escape));
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(people.Titles().last(), QStringLiteral("Filtro de Histórico de Renegociação Financeira"));
    EXPECT_EQ(ListRows(), rows);

    // Delete asks first (or says why it may not); "N" answers no.
    ClickRow(0);
    people.Queue([](QWidget& box) {
        if (box.findChild<QAbstractButton*>() && static_cast<QMessageBox&>(box).buttons().size() == 2)
            Key(Qt::Key_N);
        else
            Key(Qt::Key_Return);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(people.Messages().isEmpty());
    const QString asked = people.Messages().last();
    EXPECT_TRUE(asked == QStringLiteral("Confirma a exclusão do registro?") || asked.startsWith(QStringLiteral("Operação Bloqueada")))
        << asked.toStdString();
    EXPECT_EQ(ListRows(), rows);
}

}  // namespace
}  // namespace desktoptest
