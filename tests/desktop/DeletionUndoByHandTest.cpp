// "Desfazer exclusão" as a supervisor uses it: a renegotiation deleted from
// the list, then undone in "Exclusões", once with the mouse and once by
// keyboard alone (the window reached through the menu), each confirmation
// answered by a key; an operator without the right does not see the
// command.
#include <QAbstractButton>
#include <QDate>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "DesktopFixture.h"
#include "sql/DBGeral.h"
#include "vcl/Menus.h"

namespace desktoptest {
namespace {

// A renegotiation the list shows once by client and description, that may
// be deleted (no settled account, no real bank slip, not renegotiated again).
struct Deletable {
    std::string client, seq;
    QString name, description;
};

Deletable DeletableOf(const char* company) {
    const auto rows = Query(
        std::string("SELECT H.CDCLIENTE, H.NRSEQHISTRENEGO, H.NMRAZSOCCLIE, H.DSHISTRENEGOFIN FROM HISTRENEGOFIN H "
                    "WHERE H.CDEMPRESA = '") +
        company +
        "' AND NOT EXISTS (SELECT 1 FROM CONTAREC A LEFT JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC "
        "AND B.NRLANBOLREC = A.NRLANBOLREC WHERE A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF "
        "AND (A.IDSTATREC = 'B' OR B.IDBOLREAL = 'S')) "
        "AND NOT EXISTS (SELECT 1 FROM HISTRENEGOCONTA L WHERE L.CDFILIALNF = H.CDFILIALNF AND L.NRLANCTONF = H.NRLANCTONF) "
        "AND EXISTS (SELECT 1 FROM HISTRENEGOCONTA L WHERE L.CDCLIENTE = H.CDCLIENTE AND L.NRSEQHISTRENEGO = H.NRSEQHISTRENEGO) "
        "AND NOT EXISTS (SELECT 1 FROM HISTRENEGOFIN O WHERE O.CDEMPRESA = H.CDEMPRESA AND O.NMRAZSOCCLIE = H.NMRAZSOCCLIE "
        "AND O.DSHISTRENEGOFIN = H.DSHISTRENEGOFIN AND NOT (O.CDCLIENTE = H.CDCLIENTE AND O.NRSEQHISTRENEGO = "
        "H.NRSEQHISTRENEGO)) AND H.DTHISTRENEGOFIN < '2026-06-16' ORDER BY H.DTHISTRENEGOFIN DESC");
    EXPECT_FALSE(rows.empty()) << "no renegotiation to delete in company " << company;
    if (rows.empty()) return {};
    return {rows[0][0], rows[0][1], QString::fromStdString(rows[0][2]), QString::fromStdString(rows[0][3])};
}

bool Listed(const Deletable& d) {
    return Query("SELECT COUNT(*) FROM HISTRENEGOFIN WHERE CDCLIENTE = '" + d.client + "' AND NRSEQHISTRENEGO = '" +
                 d.seq + "'")
        .at(0)
        .at(0) == "1";
}

// Today as the date fields take it from the keyboard.
QString TodayTyped() { return QDate::currentDate().toString(QStringLiteral("ddMMyyyy")); }

class DeletionUndoByHand : public DesktopTest {
protected:
    const char* Operator() const override { return "admin"; }

    // The list's row of `d`, or -1.
    int RowOf(const Deletable& d) const {
        for (int r = 0; r < ListRows(); ++r)
            if (ListCell(r, 1) == d.name && ListCell(r, 3) == d.description) return r;
        return -1;
    }
    // The column of the grid `grid` whose title is `title`.
    static int ColumnTitled(QTableView* grid, const QString& title) {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == title) return c;
        ADD_FAILURE() << "no column " << title.toStdString();
        return 0;
    }
    static QString Cell(QTableView* grid, int row, const QString& title) {
        return grid->model()->data(grid->model()->index(row, ColumnTitled(grid, title))).toString();
    }
    // Down the grid that has the focus to `row`, from its first, by keys.
    static void DownTo(QTableView* grid, int row) {
        Key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i <= row && grid->currentIndex().row() < row; ++i) Key(Qt::Key_Down);
        ASSERT_EQ(grid->currentIndex().row(), row);
    }
    // Company `company` chosen and `d` deleted from its list with a click and
    // Ctrl+Del, the question answered "S"; the rows the list had.
    int DeleteWithTheMouse(const char* company, const Deletable& d) {
        ChooseCompany(QString::fromLatin1(company), ConfirmPeriodByKeyboard());
        const int rows = ListRows(), row = RowOf(d);
        EXPECT_GE(row, 0) << d.name.toStdString();
        Click(List()->viewport(), List()->visualRect(List()->model()->index(row, 1)).center());
        people.Queue(PressKey(Qt::Key_S));  // "Confirma a exclusão do registro?" - Sim
        Key(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(ListRows(), rows - 1) << people.Messages().join('\n').toStdString();
        return rows;
    }
    // In "Exclusões": today's deletions listed with clicks and keys, and the
    // one of `d` clicked; its grid.
    QTableView* TodaysDeletionClicked(QWidget& window, const Deletable& d) const {
        for (const char* field : {"depPeriodoIni", "depPeriodoFin"}) {
            ClickPastText(Find<QLineEdit>(field, &window));
            Key(Qt::Key_Home);
            Key(Qt::Key_End, Qt::ShiftModifier);
            Type(TodayTyped());
        }
        Click(Find<QPushButton>("btnConsultar", &window));
        auto* grid = Find<QTableView>("dbgExclusoes", &window);
        const int at = DeletionRowOf(grid, d);
        EXPECT_GE(at, 0) << "the deletion is not listed";
        if (at >= 0) Click(grid->viewport(), grid->visualRect(grid->model()->index(at, 1)).center());
        return grid;
    }
    // The row of the deletions' grid of `d`, the latest one.
    static int DeletionRowOf(QTableView* grid, const Deletable& d) {
        for (int r = grid->model()->rowCount() - 1; r >= 0; --r)
            if (Cell(grid, r, QStringLiteral("Cliente")) == d.name && Cell(grid, r, QStringLiteral("Descrição")) == d.description)
                return r;
        return -1;
    }
};

// "Manutenção", then "Exclusões…", with the mouse, in whichever bar holds
// the screen's menu.
void OpenDeletions(QWidget& screen, QWidget& mainWindow) {
    QMenu* menu = screen.findChild<vcl::TMenuItem*>(QStringLiteral("mnuManutencao"))->SubMenu();
    QAction* item = screen.findChild<vcl::TMenuItem*>(QStringLiteral("mnuExclusoes"))->Action();
    QMenuBar* bar = nullptr;
    for (QMenuBar* b : mainWindow.findChildren<QMenuBar*>())
        if (b->actions().contains(menu->menuAction())) bar = b;
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    QCoreApplication::processEvents();
}

TEST_F(DeletionUndoByHand, WithTheMouseTheDeletionIsUndoneAndTheListShowsTheRenegotiationAgain) {
    const Deletable d = DeletableOf("02");
    const int rows = DeleteWithTheMouse("02", d);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(Listed(d));

    QString situation;
    bool enabledAfter = true;
    people.Queue([&](QWidget& window) {
        QTableView* grid = TodaysDeletionClicked(window, d);
        ASSERT_FALSE(HasFailure());
        auto* undo = Find<QPushButton>("btnDesfazer", &window);
        ASSERT_TRUE(undo->isVisible());
        ASSERT_TRUE(undo->isEnabled());
        Shot(QStringLiteral("exclusoes-a-desfazer"));
        people.Queue([](QWidget&) {
            Shot(QStringLiteral("desfazer-pergunta"));
            Key(Qt::Key_S);  // Sim
        });
        Click(undo);
        Shot(QStringLiteral("exclusao-desfeita"));
        const int after = DeletionRowOf(grid, d);
        ASSERT_GE(after, 0);
        EXPECT_EQ(grid->currentIndex().row(), after) << "back on the deletion undone";
        situation = Cell(grid, after, QStringLiteral("Situação"));
        enabledAfter = undo->isEnabled();
        Click(Find<QPushButton>("btnFechar", &window));
    });
    OpenDeletions(Screen(), shell->MainWindow());
    Settle();

    ASSERT_GE(people.Messages().size(), 2);
    const QString question = people.Messages().last();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Desfazer a exclusão da renegociação de ") + d.name)) << question.toStdString();
    EXPECT_TRUE(situation.startsWith(QStringLiteral("Desfeita em "))) << situation.toStdString();
    EXPECT_TRUE(situation.endsWith(QStringLiteral(" por Administrador do Sistema."))) << situation.toStdString();
    EXPECT_FALSE(enabledAfter) << "a deletion is undone once";
    EXPECT_TRUE(Listed(d));
    EXPECT_EQ(ListRows(), rows) << "the list read again";
    EXPECT_GE(RowOf(d), 0);
}

TEST_F(DeletionUndoByHand, ByKeyboardAloneTheCommandAndItsQuestionUndoTheDeletion) {
    const Deletable d = DeletableOf("04");
    ASSERT_EQ(Focus(), CodeField());
    Type(QStringLiteral("04"));
    people.Queue(ConfirmPeriodByKeyboard());
    Key(Qt::Key_Tab);
    for (int i = 0; i < 8 && Focus() != List(); ++i) Key(Qt::Key_Tab);
    ASSERT_EQ(Focus(), List());
    const int rows = ListRows(), row = RowOf(d);
    ASSERT_GE(row, 0) << d.name.toStdString();
    DownTo(List(), row);
    people.Queue(PressKey(Qt::Key_S));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(ListRows(), rows - 1) << people.Messages().join('\n').toStdString();

    bool undone = false;
    people.Queue([&](QWidget& window) {
        // The window opens in the first date.
        Key(Qt::Key_Home);
        Type(TodayTyped());
        Key(Qt::Key_Tab);
        Type(TodayTyped());
        Key(Qt::Key_Tab);
        ASSERT_EQ(Focus(), Find<QWidget>("btnConsultar", &window));
        Key(Qt::Key_Space);
        auto* grid = Find<QTableView>("dbgExclusoes", &window);
        for (int i = 0; i < 8 && Focus() != grid; ++i) Key(Qt::Key_Tab);
        ASSERT_EQ(Focus(), grid);
        const int at = DeletionRowOf(grid, d);
        ASSERT_GE(at, 0) << "the deletion is not listed";
        DownTo(grid, at);
        people.Queue(PressKey(Qt::Key_S));
        // A button's access key presses it a moment later, as a person sees it.
        Key(Qt::Key_D, Qt::AltModifier);  // "&Desfazer exclusão"
        undone = QTest::qWaitFor(
            [&] {
                const int now = DeletionRowOf(grid, d);
                return now >= 0 && Cell(grid, now, QStringLiteral("Situação")).startsWith(QStringLiteral("Desfeita em "));
            },
            10'000);
        EXPECT_EQ(Focus(), grid);
        Key(Qt::Key_F, Qt::AltModifier);  // "&Fechar"
    });
    OpenDeletions(Screen(), shell->MainWindow());
    Settle();

    EXPECT_TRUE(undone);
    EXPECT_TRUE(Listed(d));
    EXPECT_EQ(ListRows(), rows);
}

// A refusal is said in its own words, and the window goes on listing the
// deletion as one that may be undone; the screen's list is not read again.
TEST_F(DeletionUndoByHand, ARefusalIsShownAndTheDeletionStaysToBeUndone) {
    const Deletable d = DeletableOf("06");
    const int rows = DeleteWithTheMouse("06", d);
    ASSERT_FALSE(HasFailure());
    // Another desktop settles one of the accounts the renegotiation replaced.
    const auto replaced = Query("SELECT L.CDFILIALNF, L.NRLANCTONF, L.NRSEQVENREC FROM AUDITEXCVINCULO L WHERE "
                                "L.CDCLIENTE = '" + d.client + "' AND L.NRSEQHISTRENEGO = '" + d.seq +
                                "' ORDER BY L.NRSEQAUDITEXC DESC, L.CDFILIALNF, L.NRLANCTONF, L.NRSEQVENREC");
    ASSERT_FALSE(replaced.empty());
    const std::string account = "CDFILIALNF = '" + replaced[0][0] + "' AND NRLANCTONF = '" + replaced[0][1] +
                                "' AND NRSEQVENREC = '" + replaced[0][2] + "'";
    sql::dtmDBGeral.Current().Execute("UPDATE CONTAREC SET IDSTATREC = 'B' WHERE " + account, {});

    QString situation;
    bool enabledAfter = false;
    people.Queue([&](QWidget& window) {
        QTableView* grid = TodaysDeletionClicked(window, d);
        ASSERT_FALSE(HasFailure());
        people.Queue(PressKey(Qt::Key_S));
        people.Queue(PressKey(Qt::Key_Return));  // the refusal: OK
        Click(Find<QPushButton>("btnDesfazer", &window));
        situation = Cell(grid, grid->currentIndex().row(), QStringLiteral("Situação"));
        enabledAfter = Find<QPushButton>("btnDesfazer", &window)->isEnabled();
        Click(Find<QPushButton>("btnFechar", &window));
    });
    OpenDeletions(Screen(), shell->MainWindow());
    Settle();
    sql::dtmDBGeral.Current().Execute("UPDATE CONTAREC SET IDSTATREC = 'A' WHERE " + account, {});

    ASSERT_FALSE(people.Messages().isEmpty());
    EXPECT_EQ(people.Messages().last(), QString::fromStdString("A conta substituída " + replaced[0][0] + "/" +
                                                               replaced[0][1] + "/" + replaced[0][2] +
                                                               " não está mais em aberto; a exclusão não pode ser desfeita."));
    EXPECT_EQ(situation, QStringLiteral("Pode ser desfeita."));
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(Listed(d));
    EXPECT_EQ(ListRows(), rows - 1);
}

// The default operator of the desktop suites, without the right.
class DeletionUndoWithoutTheRight : public DesktopTest {};

TEST_F(DeletionUndoWithoutTheRight, TheCommandIsNotThereAndItsKeyDoesNothing) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    const std::string undone = Query("SELECT COUNT(*) FROM AUDITDESFAZEXC").at(0).at(0);
    bool shown = true;
    people.Queue([&](QWidget& window) {
        shown = Find<QWidget>("btnDesfazer", &window)->isVisible();
        Key(Qt::Key_D, Qt::AltModifier);
        QTest::qWait(300);  // long enough for an access key's press to land
        Key(Qt::Key_F, Qt::AltModifier);
    });
    OpenDeletions(Screen(), shell->MainWindow());
    Settle();
    EXPECT_FALSE(shown);
    EXPECT_EQ(people.Titles().size(), 2) << "the filter and the deletions, no question";
    EXPECT_EQ(Query("SELECT COUNT(*) FROM AUDITDESFAZEXC").at(0).at(0), undone);
}

}  // namespace
}  // namespace desktoptest
