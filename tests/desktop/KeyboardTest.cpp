// Every command without the mouse: the screen's menus in the main window's
// bar (Alt and the access letter, F10 and the arrows), the commands beyond
// the definition by their keys, the focus after the filter and after the
// client picker, Esc in every dialog, F2 and F3, and a search that keeps
// the words apart.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <set>

#include "DesktopFixture.h"
#include "host/SessionRenewer.h"
#include "vcl/Menus.h"

namespace desktoptest {
namespace {

// The letter after "&" in a caption, lower case; 0 when there is none.
QChar AccessKey(const QString& caption) {
    // Stops one short of the end, so a "&" that closes the caption has no letter after it and is
    // passed by. "S&essão" gives 'e'.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toLower();
            // Steps over the second "&" of a pair, which stands for a plain ampersand. In "R&&D"
            // the loop goes on from 'D' and the result is null; without the step the second "&"
            // would make 'd' an access letter.
            ++i;
        }
    return QChar();
}

// An open menu is its own popup window, so these helpers send keys to the popup and not to the
// widget with the focus. The ASSERT in a helper returns from that helper alone; the test that
// called it goes on.
class KeyboardTest : public DesktopTest {
protected:
    QMenuBar* Bar() const { return shell->MainWindow().menuBar(); }
    static QWidget* Popup() { return QApplication::activePopupWidget(); }
    // A key to the open menu, as the keyboard sends it there.
    static void MenuKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(Popup(), nullptr) << "no menu open";
        QTest::keyClick(Popup(), static_cast<Qt::Key>(key), modifiers);
        Settle();
    }
    // Esc until no menu is open and the bar lets the keyboard go.
    void LeaveTheMenus() {
        // Three tries at most, so a menu that will not close fails the check below instead of
        // looping for good. The focus is not checked here; a test that cares compares Focus()
        // afterwards.
        for (int i = 0; i < 3 && (Popup() || Focus() == Bar()); ++i)
            Key(Qt::Key_Escape);
        EXPECT_EQ(Popup(), nullptr);
    }
    QMenu* MenuOf(const char* item) const {
        auto* action = Screen().findChild<vcl::TMenuItem*>(QString::fromLatin1(item));
        return action ? action->SubMenu() : nullptr;
    }
    // A missing item is recorded as a failure and still returns null, so the caller must check the
    // result before using it.
    QAction* ActionOf(const char* item) const {
        auto* menuItem = Screen().findChild<vcl::TMenuItem*>(QString::fromLatin1(item));
        EXPECT_NE(menuItem, nullptr) << item;
        return menuItem ? menuItem->Action() : nullptr;
    }
    // Visible entries in bar order with their "&" kept, so one comparison covers caption, order
    // and access letter.
    QStringList BarTexts() const {
        QStringList texts;
        for (const QAction* a : Bar()->actions())
            if (a->isVisible())
                texts << a->text();
        return texts;
    }
    void LoadList() {
        ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
        ASSERT_GT(ListRows(), 3);
    }
};

TEST_F(KeyboardTest, TheScreensMenusJoinTheMainBarWithAccessKeysUsedOnce) {
    // Attached before the bar is read, since the list expected below holds "S&essão". The F10
    // test, which has no renewer, goes from "&Janela" straight to "&Sair".
    host::SessionRenewer renewer{host::LoginDetails{}};
    renewer.AttachTo(shell->MainWindow());
    EXPECT_EQ(BarTexts(), (QStringList{"Mó&dulos", "&Manutenção", "&Janela", "S&essão", "&Sair"}));
    EXPECT_FALSE(Find<QMenuBar>("mnuMenuBar")->isVisible()) << "one bar, the main window's";

    std::set<QChar> bar;
    for (const QAction* top : Bar()->actions()) {
        if (!top->isVisible())
            continue;
        SCOPED_TRACE(top->text().toStdString());
        const QChar key = AccessKey(top->text());
        ASSERT_FALSE(key.isNull());
        EXPECT_TRUE(bar.insert(key).second) << "used twice in the bar";
        if (!top->menu())
            continue;
        // A new set for each menu: the same letter may serve in two menus, but not twice in one.
        std::set<QChar> inMenu;
        for (const QAction* item : top->menu()->actions()) {
            if (item->isSeparator() || item->text().startsWith(QLatin1String("REC")))
                continue;  // the screens' own list is by code
            const QChar letter = AccessKey(item->text());
            EXPECT_FALSE(letter.isNull()) << item->text().toStdString();
            EXPECT_TRUE(inMenu.insert(letter).second) << item->text().toStdString();
        }
    }
}

TEST_F(KeyboardTest, AltAndTheLetterOrF10OpenTheMenusAndTheArrowsReachThemAll) {
    Key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(Popup(), MenuOf("mnuManutencao")) << "Alt+M opens the screen's Manutenção";
    LeaveTheMenus();
    EXPECT_EQ(Focus(), CodeField());

    Key(Qt::Key_F10);
    QStringList reached;
    // The title is noted before each Right, so the third Right leaves "&Janela" and the bar's
    // active entry is what remains to check.
    for (int i = 0; i < 3 && Popup(); ++i) {
        reached << qobject_cast<QMenu*>(Popup())->title();
        MenuKey(Qt::Key_Right);
    }
    EXPECT_EQ(reached, (QStringList{"Mó&dulos", "&Manutenção", "&Janela"}));
    ASSERT_NE(Bar()->activeAction(), nullptr);
    EXPECT_EQ(Bar()->activeAction()->text(), QStringLiteral("&Sair")) << "and on to the bar's last command";
    LeaveTheMenus();
    EXPECT_EQ(Focus(), CodeField()) << "the keyboard is back where it was";
}

TEST_F(KeyboardTest, ExportReportAndDeletionsOpenByTheirLettersAndByTheirKeys) {
    LoadList();
    // Built after LoadList, because the title ends with the name that the chosen company puts in
    // edtNmEmpresa.
    const QString deletions = QStringLiteral("Exclusões de renegociações - Empresa 01 - %1")
                                  .arg(Find<QLineEdit>("edtNmEmpresa")->text());
    const struct {
        const char* item;
        const char* keys;
        QChar letter;
        QString window;
    } commands[] = {
        {"mnuExportar", "Ctrl+E", QLatin1Char('x'), QStringLiteral("Exportar")},
        {"mnuRelatorio", "Ctrl+R", QLatin1Char('r'), QStringLiteral("Extrato de renegociação")},
        {"mnuExclusoes", "Ctrl+Shift+Del", QLatin1Char('u'), deletions},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        QAction* action = ActionOf(c.item);
        ASSERT_NE(action, nullptr);
        // Shown in the menu beside the caption, and in the item's tip.
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(c.keys));
        EXPECT_TRUE(action->toolTip().contains(QString::fromLatin1(c.keys))) << action->toolTip().toStdString();

        // By its keys, with the menu never opened; Esc leaves the window.
        people.Clear();
        // Queued before the keys are sent: the modal window holds up the call that opens it, and
        // ModalAnswers answers from its timer meanwhile. With nothing queued it would note the
        // window as unexpected and press Esc itself.
        people.Queue(PressKey(Qt::Key_Escape));
        QTest::keySequence(Focus(), action->shortcut());
        Settle();
        EXPECT_EQ(people.Titles(), QStringList{c.window});
        EXPECT_EQ(Focus(), List());

        // By the menu's letters.
        people.Clear();
        // Clear empties the recorded titles but not the queued answers, so each Esc queued must be
        // used up by its own window before the next round.
        people.Queue(PressKey(Qt::Key_Escape));
        Key(Qt::Key_M, Qt::AltModifier);
        // Turns the lower-case letter into its key code: 'x' is 23 after 'a', and Key_A + 23 is
        // Key_X. It holds for a to z only.
        MenuKey(c.letter.unicode() - 'a' + Qt::Key_A);
        EXPECT_EQ(people.Titles(), QStringList{c.window});
        EXPECT_EQ(Focus(), List());
    }
}

TEST_F(KeyboardTest, AfterTheFilterTheArrowsMoveInTheList) {
    LoadList();
    EXPECT_EQ(Focus(), List()) << "Tab out of the company panel leads into the list";
    const int first = ListCurrentRow();
    Key(Qt::Key_Down);
    EXPECT_EQ(ListCurrentRow(), first + 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(ListCurrentRow(), first + 2);
}

TEST_F(KeyboardTest, F2InTheCodeOpensTheCompanyLookup) {
    people.Queue([](QWidget& lookup) {
        EXPECT_EQ(lookup.windowTitle(), QStringLiteral("Empresa"));
        Key(Qt::Key_Down);  // 02
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_F2);
    EXPECT_EQ(CodeField()->text(), QStringLiteral("02"));
    EXPECT_EQ(Focus(), CodeField());
    // F2 has only filled in the code. Leaving the field by Tab brings up the period filter, so its
    // answer has to be waiting first.
    people.Queue(ConfirmPeriodByKeyboard());
    Key(Qt::Key_Tab);
    EXPECT_GT(ListRows(), 0);
}

TEST_F(KeyboardTest, FindKeepsTheWordsApartAndF3GoesOnWithoutAsking) {
    LoadList();
    // Row numbers come out ascending, which the comparison with the sorted visits at the end of
    // the test relies on.
    auto rowsHolding = [this](const QRegularExpression& wanted) {
        QList<int> rows;
        for (int r = 0; r < ListRows(); ++r)
            if (ListCell(r, 1).contains(wanted))
                rows << r;
        return rows;
    };
    const QRegularExpression insensitive(QStringLiteral("luiz ferreira"), QRegularExpression::CaseInsensitiveOption);
    ASSERT_EQ(rowsHolding(insensitive).size(), 1) << "the seeded list has one Luiz Ferreira";
    const QList<int> saoJorge =
        rowsHolding(QRegularExpression(QStringLiteral("S[aã]o Jorge"), QRegularExpression::CaseInsensitiveOption));
    ASSERT_GT(saoJorge.size(), 1) << "and more than one São Jorge";

    // Answers are taken in the order queued: the first types into the search window, the second
    // closes the message that follows a failed search.
    auto find = [this](const QString& text, bool notFound = false) {
        people.Queue([text](QWidget&) {
            Type(text);
            Key(Qt::Key_Return);
        });
        if (notFound)
            people.Queue(PressKey(Qt::Key_Return));
        Key(Qt::Key_F, Qt::ControlModifier);
    };
    // The words run together are not what the list holds.
    const int before = ListCurrentRow();
    find(QStringLiteral("luizferreira"), true);
    EXPECT_EQ(people.Messages(), QStringList{QStringLiteral("\"luizferreira\" não foi encontrado.")});
    EXPECT_EQ(ListCurrentRow(), before);
    // Capitals and a run of three spaces still find "Luiz Ferreira"; only the missing space above
    // made the search fail.
    find(QStringLiteral("LUIZ   ferreira"));
    EXPECT_EQ(ListCurrentRow(), rowsHolding(insensitive).first());

    // F3 goes through every row found, round the list, asking nothing.
    people.Clear();
    Key(Qt::Key_Home, Qt::ControlModifier);
    find(QStringLiteral("sao jorge"));
    QList<int> visited{ListCurrentRow()};
    // One F3 for each row found, so the last one comes back to the start. With hits at rows 2, 5
    // and 9 the visits are 2, 5, 9, 2; the repeat is dropped before comparing.
    for (int i = 0; i < saoJorge.size(); ++i) {
        Key(Qt::Key_F3);
        visited << ListCurrentRow();
    }
    EXPECT_EQ(people.Titles(), QStringList{QStringLiteral("Procurar")}) << "F3 does not ask again";
    EXPECT_EQ(visited.first(), visited.last());
    visited.removeLast();
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, saoJorge);
}

TEST_F(KeyboardTest, CtrlOSortsByTheColumnOfTheCurrentCellAndAgainTheOtherWay) {
    LoadList();
    auto* header = List()->horizontalHeader();
    auto names = [this] {
        QStringList shown;
        for (int r = 0; r < ListRows(); ++r)
            shown << ListCell(r, 1);
        return shown;
    };
    // Looks at neighbours only, and equal names pass in both directions, so several rows of one
    // client do not count as disorder.
    auto ordered = [](const QStringList& shown, bool descending) {
        for (qsizetype i = 1; i < shown.size(); ++i) {
            const int c = QString::localeAwareCompare(shown[i - 1], shown[i]);
            if (descending ? c < 0 : c > 0)
                return false;
        }
        return true;
    };
    Key(Qt::Key_Right);  // Cliente
    ASSERT_EQ(List()->currentIndex().column(), 1);
    Key(Qt::Key_Down);
    // Kept by name, since sorting may give the row another number.
    const QString current = ListCell(ListCurrentRow(), 1);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_TRUE(ordered(names(), false)) << names().join(" | ").toStdString();
    EXPECT_EQ(ListCell(ListCurrentRow(), 1), current) << "the same renegotiation stays current";
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(ordered(names(), true)) << names().join(" | ").toStdString();
}

TEST_F(KeyboardTest, ExclusoesListsThePeriodAtOnceAndSaysPlainlyWhenItHoldsNone) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard(QStringLiteral("01012001"), QStringLiteral("31122001")));
    QString said;
    // Starts at -1 so that a dialog that did not open cannot pass for an empty list.
    int rows = -1;
    // Label and row count are read inside the answer, while the dialog is still open; the Esc then
    // lets the key press below return.
    people.Queue([&](QWidget& dialog) {
        said = dialog.findChild<QLabel*>(QStringLiteral("lblSituacao"))->text();
        rows = dialog.findChild<QTableView*>(QStringLiteral("dbgExclusoes"))->model()->rowCount();
        Key(Qt::Key_Escape);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(said, QStringLiteral("Não há renegociação excluída da empresa 01 de 01/01/2001 a 31/12/2001."));
    EXPECT_EQ(rows, 0);
    // Nothing clears the titles in this test, so any further window or message would make the
    // count three.
    EXPECT_EQ(people.Titles().size(), 2) << "the filter, then the deletions, with nothing pressed in between";
}

}  // namespace
}  // namespace desktoptest
