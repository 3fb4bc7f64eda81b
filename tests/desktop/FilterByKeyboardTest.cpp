// The filter dialog with the keyboard only: dates typed, Enter and Esc, Tab
// to the buttons, "Lista" and the client picker, an invalid date.
#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

// InDialog returns once the dialog has closed, so locals its answer fills by reference are ready
// for the checks that follow. Those checks stay outside the answer because the dialog's own
// widgets may be gone by then.
class FilterByKeyboardTest : public DesktopTest {
protected:
    // Leaves a valid company so the dialog opens, and runs `inside` in it.
    void InDialog(ModalAnswers::Answer inside) { ChooseCompany(QStringLiteral("01"), std::move(inside)); }
};

TEST_F(FilterByKeyboardTest, EnterConfirmsAndEscCancels) {
    InDialog(ConfirmPeriodByKeyboard());
    // No upper bound here, while the dialog gets 15 June 2026 as its end: the counts agree as long
    // as no seeded row is later.
    const auto rows = Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = '01' AND DTHISTRENEGOFIN >= '2020-01-01'");
    EXPECT_EQ(ListRows(), std::stoi(rows.at(0).at(0)));
    EXPECT_EQ(Focus()->window(), &shell->MainWindow());

    people.Queue(PressKey(Qt::Key_Escape));
    Key(Qt::Key_L, Qt::ControlModifier);
    // One title from InDialog and one from Ctrl+L. Without this count, the row check below would
    // also pass if the second dialog had never opened.
    EXPECT_EQ(people.Titles().size(), 2);
    EXPECT_EQ(ListRows(), std::stoi(rows.at(0).at(0))) << "a cancelled filter keeps the list";
}

TEST_F(FilterByKeyboardTest, TabReachesTheButtonsWhichShowTheirKeys) {
    QStringList reached;
    InDialog([&reached](QWidget& dialog) {
        // Only membership is checked afterwards, so the tab order may change as long as the three
        // buttons come within eight Tabs.
        for (int i = 0; i < 8; ++i) {
            Key(Qt::Key_Tab);
            reached << Focus()->objectName();
        }
        for (const char* name : {"sbtConfirma", "sbtCancelar", "btfOpcoes"})
            reached << dialog.findChild<QWidget*>(QString::fromLatin1(name))->toolTip();
        // Nothing else closes the dialog, and InDialog would not return before it does.
        Key(Qt::Key_Escape);
    });
    EXPECT_TRUE(reached.contains(QStringLiteral("sbtConfirma"))) << reached.join(' ').toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("sbtCancelar")));
    EXPECT_TRUE(reached.contains(QStringLiteral("btfOpcoes")));
    EXPECT_TRUE(reached.contains(QStringLiteral("Confirmar (Enter)")));
    EXPECT_TRUE(reached.contains(QStringLiteral("Cancelar (Esc)")));
}

TEST_F(FilterByKeyboardTest, AnInvalidDateIsReportedOnceAndKeepsTheFocus) {
    QString focusAfter;
    InDialog([&](QWidget&) {
        Key(Qt::Key_Home);
        Type(QStringLiteral("31022026"));
        // Queued before the Tab that raises the message. The running answer has already left the
        // queue, so this one is next in line.
        people.Queue(PressKey(Qt::Key_Return));
        Key(Qt::Key_Tab);
        focusAfter = Focus() ? Focus()->objectName() : QString();
        Key(Qt::Key_Escape);
    });
    // Message box texts alone are collected here, so the filter dialog does not count, and a
    // second report, on the Esc for instance, would make the list longer and fail.
    EXPECT_EQ(people.Messages(), QStringList{QStringLiteral("Data inválida.")});
    EXPECT_EQ(focusAfter, QStringLiteral("depPeriodoIni"));
}

TEST_F(FilterByKeyboardTest, ListaAndTheClientPickerByKeyboardSearchingWithoutAccentsOrPunctuation) {
    // By name as a person reads a list ("Águia" before "Nordeste"), equal
    // names by code.
    auto byName = Query("SELECT NMRAZSOCCLIE, CDCLIENTE, NRINSJURCLIE, NMFANTCLIE FROM CLIENTE ORDER BY CDCLIENTE");
    std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(QString::fromStdString(a[0]), QString::fromStdString(b[0])) < 0;
    });
    std::vector<std::vector<std::string>> antonio;
    const QRegularExpression antonioName(QStringLiteral("Ant[oô]nio"));
    for (const auto& row : byName)
        if (QString::fromStdString(row[0]).contains(antonioName) || QString::fromStdString(row[3]).contains(antonioName))
            antonio.push_back({row[1]});
    ASSERT_FALSE(antonio.empty()) << "the seeded data has an Antônio";
    QStringList shownNames;
    int foundByName = -1, foundByDigits = -1;
    InDialog([&](QWidget&) {
        Key(Qt::Key_Tab);   // the second date
        Key(Qt::Key_Tab);   // Todos
        Key(Qt::Key_Down);  // Lista
        Key(Qt::Key_Tab);   // the picker's button
        EXPECT_EQ(Focus()->objectName(), QStringLiteral("btnPesqClie"));
        people.Queue([&](QWidget& picker) {
            auto* list = picker.findChild<QTableView*>(QStringLiteral("dbgPesquisa"));
            for (int r = 0; r < list->model()->rowCount(); ++r)
                shownNames << list->model()->index(r, 2).data().toString();
            // Part of the first client's inscription, typed without its dots.
            Type(QString::fromStdString(byName[0][2].substr(0, 6)));
            foundByDigits = list->model()->rowCount();
            Key(Qt::Key_A, Qt::ControlModifier);
            Key(Qt::Key_Backspace);
            Type(QStringLiteral("ANTONIO"));
            foundByName = list->model()->rowCount();
            Key(Qt::Key_Tab);    // into the list
            Key(Qt::Key_Space);  // ticks the first found
            Key(Qt::Key_Return);
        });
        Key(Qt::Key_Space);
        // Back from the picker the focus is on Lista, so Enter confirms
        // instead of opening the picker again.
        EXPECT_EQ(Focus()->objectName(), QStringLiteral("rbtClieLista"));
        Key(Qt::Key_Return);
    });
    ASSERT_EQ(shownNames.size(), static_cast<qsizetype>(byName.size()));
    for (std::size_t i = 0; i < byName.size(); ++i)
        EXPECT_EQ(shownNames[static_cast<qsizetype>(i)].toStdString(), byName[i][0]) << "listed by name";
    EXPECT_GE(foundByDigits, 1);
    EXPECT_EQ(foundByName, static_cast<int>(antonio.size()));
    const auto expected = Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDEMPRESA = '01' AND CDCLIENTE = '" +
                                antonio[0][0] + "' AND DTHISTRENEGOFIN >= '2020-01-01'");
    EXPECT_EQ(ListRows(), std::stoi(expected[0][0]));
}

}  // namespace
}  // namespace desktoptest
