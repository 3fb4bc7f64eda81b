// Choosing the company by hand: clicks and typing in the code field, the
// refusals with the real message boxes, the lookup, and window-state changes
// that must leave the panel alone.
#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTableView>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class CompanyByHandTest : public DesktopTest {
protected:
    bool CommandOn(const char* name) const { return Find<QWidget>(name)->isEnabled(); }
};

TEST_F(CompanyByHandTest, TypingAfterAClickAnywhereInTheEmptyCodeFillsIt) {
    const struct {
        const char* where;
        int x;  // from the left edge; negative: from the right edge
    } clicks[] = {{"past the end", -3}, {"in the middle", 14}, {"at the start", 2}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        QLineEdit* code = CodeField();
        Key(Qt::Key_End);
        while (!code->text().trimmed().isEmpty()) Key(Qt::Key_Backspace);
        Click(code, QPoint(c.x < 0 ? code->width() + c.x : c.x, code->height() / 2));
        Type(QStringLiteral("01"));
        EXPECT_EQ(code->text(), QStringLiteral("01"));
        EXPECT_EQ(Focus(), code);
    }
}

TEST_F(CompanyByHandTest, ARefusedCodeLeavesTheFocusInTheCodeFieldOnceTheMessageIsClosed) {
    const struct {
        const char* typed;
        const char* message;
        ModalAnswers::Answer close;
    } cases[] = {
        {"", "Empresa deve ser informada.", PressKey(Qt::Key_Return)},
        {"99", "Empresa não cadastrada.", ClickButton(QStringLiteral("OK"))},
        {kUnrelatedCompany, "Empresa não relacionada ao operador logado.", PressKey(Qt::Key_Space)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        people.Clear();
        people.Queue(c.close);
        ChooseCompany(QString::fromLatin1(c.typed), {});
        EXPECT_EQ(people.Messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(Focus(), CodeField());
        // The next keys go to the field, not to the page tabs.
        Key(Qt::Key_Home);
        Key(Qt::Key_End, Qt::ShiftModifier);
        Type(QStringLiteral("4"));
        EXPECT_EQ(CodeField()->text().trimmed(), QStringLiteral("4"));
        EXPECT_FALSE(CommandOn("sbtVerificar"));
    }
}

TEST_F(CompanyByHandTest, APickOfAnUnrelatedCompanyIsRefusedWithTheFocusBackInTheCode) {
    // The lookup lists the companies in code order; 03 is the third.
    people.Queue([](QWidget&) {
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
    });
    Click(Find<QAbstractButton>("btnEmpresa"));
    EXPECT_EQ(CodeField()->text(), QString::fromLatin1(kUnrelatedCompany));
    EXPECT_EQ(Focus(), CodeField());
    people.Queue(PressKey(Qt::Key_Return));
    Key(Qt::Key_Tab);
    EXPECT_EQ(people.Messages(), QStringList{QStringLiteral("Empresa não relacionada ao operador logado.")});
    EXPECT_EQ(Focus(), CodeField());
}

TEST_F(CompanyByHandTest, APickPutsTheFocusInTheCodeAndLeavingTheCodeAsksForTheNewCompanysFilter) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    ASSERT_GT(ListRows(), 0);
    Click(List()->viewport(), List()->visualRect(List()->model()->index(0, 1)).center());
    ASSERT_EQ(Focus(), List());
    ASSERT_TRUE(CommandOn("sbtExcluir"));

    people.Queue([](QWidget&) {
        Key(Qt::Key_Down);  // 02
        Key(Qt::Key_Return);
    });
    Click(Find<QAbstractButton>("btnEmpresa"));
    EXPECT_EQ(CodeField()->text(), QStringLiteral("02"));
    EXPECT_EQ(Focus(), CodeField());
    // Entering the panel closed company 01's list and switched the commands off.
    EXPECT_EQ(ListRows(), 0);
    EXPECT_FALSE(CommandOn("sbtExcluir"));
    EXPECT_FALSE(CommandOn("sbtVerificar"));

    people.Queue(ConfirmPeriodByKeyboard());
    Key(Qt::Key_Tab);
    EXPECT_EQ(people.Titles().last(), QStringLiteral("Filtro de Histórico de Renegociação Financeira"));
    const auto rows = Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = '02'");
    EXPECT_EQ(ListRows(), std::stoi(rows.at(0).at(0)));
}

TEST_F(CompanyByHandTest, MaximisingAndRestoringTheScreenKeepsTheList) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    const int rows = ListRows();
    ASSERT_GT(rows, 1);
    Click(List()->viewport(), List()->visualRect(List()->model()->index(1, 1)).center());
    ASSERT_EQ(Focus(), List());
    people.Clear();

    QMdiSubWindow* frame = Screen().SubWindow();
    ASSERT_NE(frame, nullptr);
    // A double click on the title bar maximises; the window's menu, at the
    // left of the host's menu bar while maximised, restores.
    const QPoint title(frame->width() / 2, frame->style()->pixelMetric(QStyle::PM_TitleBarHeight) / 2);
    QTest::mouseMove(frame, title);
    QTest::mouseDClick(frame, Qt::LeftButton, Qt::NoModifier, title);
    Settle();
    ASSERT_TRUE(frame->isMaximized());
    EXPECT_EQ(ListRows(), rows);
    QWidget* windowMenu = shell->MainWindow().menuBar()->cornerWidget(Qt::TopLeftCorner);
    ASSERT_NE(windowMenu, nullptr);
    QTest::mouseClick(windowMenu, Qt::LeftButton, Qt::NoModifier, windowMenu->rect().center());
    Settle();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Down);  // the first command: restore
    QTest::keyClick(popup, Qt::Key_Return);
    Settle();
    ASSERT_FALSE(frame->isMaximized());
    EXPECT_EQ(Focus(), List()) << "the focus is back where the person left it";
    EXPECT_EQ(ListRows(), rows);
    EXPECT_EQ(ListCurrentRow(), 1);
    EXPECT_TRUE(CommandOn("sbtExcluir"));

    // Nor does the next move in the list or to the page tabs ask for a filter.
    Key(Qt::Key_Down);
    EXPECT_EQ(ListCurrentRow(), 2);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), List());
    EXPECT_TRUE(people.Titles().isEmpty()) << people.Titles().join('\n').toStdString();
    EXPECT_EQ(ListRows(), rows);
}

}  // namespace
}  // namespace desktoptest
