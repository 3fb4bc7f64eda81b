// One person's session from start to end, step by step. With REC_SHOT_DIR set
// (under a display) each step leaves a picture of the whole screen.
#include <QAbstractButton>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QMessageBox>
#include <QTabWidget>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class JourneyTest : public DesktopTest {
protected:
    // A save dialog answered by keys: the whole path typed over the suggestion.
    static ModalAnswers::Answer SaveAs(const QString& path) {
        // Holds its own copy of the path, as the dialog opens long after SaveAs has returned.
        // Ctrl+A selects the suggested name, so the first character typed replaces it.
        return [path](QWidget&) {
            Key(Qt::Key_A, Qt::ControlModifier);
            Type(path);
            Key(Qt::Key_Return);
        };
    }
};

// One shell serves all the steps, and each starts from the state the last one left. ASSERT stands
// where the following steps would make no sense after a failure, EXPECT where they can go on.
TEST_F(JourneyTest, AUsersSessionByMouseAndKeyboard) {
    Shot(QStringLiteral("tela-aberta"));

    // A refused company first: the message, then the focus back in the code.
    ClickPastText(CodeField());
    Type(QString::fromLatin1(kUnrelatedCompany));
    // Queued before the Tab, because leaving the code field is what brings up the message.
    people.Queue([](QWidget& box) {
        Shot(QStringLiteral("empresa-nao-relacionada"));
        (void)box;
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_Tab);
    // The Home, Shift+End and typing below go to whatever has the focus, so they would land in
    // another control if it were not back here.
    ASSERT_EQ(Focus(), CodeField());
    Shot(QStringLiteral("foco-de-volta-no-codigo"));

    // Company 01 typed, the filter by keyboard with "Lista" and the picker.
    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Type(QStringLiteral("01"));
    // Runs inside the filter dialog. The picker's answer is queued from in here, just before Space
    // presses the picker's button, so it meets the picker and not the filter. When the picker
    // closes the focus is on Lista, and the last Enter confirms the filter instead of opening the
    // picker again.
    people.Queue([this](QWidget&) {
        Shot(QStringLiteral("filtro-aberto"));
        TypePeriod(QStringLiteral("01012020"), QStringLiteral("31122026"));
        Key(Qt::Key_Down);  // Lista
        Key(Qt::Key_Tab);
        people.Queue([](QWidget&) {
            Type(QStringLiteral("antonio souza"));
            // Out of the search text into the list of clients, where Space ticks the first one
            // found.
            Key(Qt::Key_Tab);
            Key(Qt::Key_Space);
            Shot(QStringLiteral("clientes-procurados-sem-acento"));
            Key(Qt::Key_Return);
        });
        Key(Qt::Key_Space);
        Shot(QStringLiteral("filtro-preenchido"));
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_Tab);
    ASSERT_GT(ListRows(), 0);
    Shot(QStringLiteral("lista-carregada"));

    // All clients again, by Ctrl+L, for a longer list to browse.
    people.Queue([](QWidget&) {
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Up);  // Todos
        Key(Qt::Key_Return);
    });
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view around it.
    Click(List()->viewport(), List()->visualRect(List()->model()->index(0, 1)).center());
    Key(Qt::Key_L, Qt::ControlModifier);
    // Row index 3 is clicked below, which needs at least four rows.
    ASSERT_GT(ListRows(), 3);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Click(List()->viewport(), List()->visualRect(List()->model()->index(3, 1)).center());
    EXPECT_EQ(ListCurrentRow(), 3);
    Shot(QStringLiteral("lista-navegada"));

    auto* pages = Find<QTabWidget>("pgcPadrao");
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tshFormulario"));
    Shot(QStringLiteral("pagina-detalhe"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    // Going to the detail page and back must leave the same row current.
    EXPECT_EQ(ListCurrentRow(), 3);

    Key(Qt::Key_F5);
    EXPECT_GT(ListRows(), 3);
    people.Queue([](QWidget& box) {
        Shot(QStringLiteral("excluir-pergunta"));
        // Two buttons mean the yes/no question, answered No with N; otherwise it is a plain
        // message, closed with Enter. Which one comes depends on the current row, and neither
        // answer confirms a deletion.
        Key(static_cast<QMessageBox&>(box).buttons().size() == 2 ? Qt::Key_N : Qt::Key_Return);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier);

    Key(Qt::Key_F1);
    Shot(QStringLiteral("ajuda"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmAjuda") && w->isVisible())
            Click(w->findChild<QAbstractButton*>());
    EXPECT_TRUE(people.Unexpected().isEmpty());
}

// Counts every mouse press, release and click the application receives.
class MouseWatch : public QObject {
public:
    // A filter on the application object sees events before the widgets they are meant for. The
    // destructor removes it, so the count covers just the lifetime of this object.
    MouseWatch() { QApplication::instance()->installEventFilter(this); }
    ~MouseWatch() override { QApplication::instance()->removeEventFilter(this); }
    int events = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Moves and the wheel are not counted. One press may count more than once, because Qt
        // offers an ignored mouse event to the parent widget as well, so the number is good for a
        // comparison with zero and not for counting clicks.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: ++events; break;
            default: break;
        }
        // The base class returns false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(JourneyTest, EverythingByKeyboardWithoutOneMouseEvent) {
    MouseWatch mouse;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Shot(QStringLiteral("teclado-tela-aberta"));

    // The company by lookup first: F2, the second company, Tab; its filter
    // is left with Esc, which leaves the list closed.
    people.Queue([](QWidget&) {
        // The lookup starts on its first company, so one Down gives the second, checked as "02"
        // below.
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_F2);
    ASSERT_EQ(CodeField()->text(), QStringLiteral("02"));
    people.Queue(PressKey(Qt::Key_Escape));
    Key(Qt::Key_Tab);
    EXPECT_EQ(ListRows(), 0);

    // Then typed, back in the code field: period typed, one client picked.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    // From the list, one step back is the page tabs and the next the code field; typing must not
    // start anywhere else.
    ASSERT_EQ(Focus(), CodeField());
    Key(Qt::Key_Home);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Type(QStringLiteral("01"));
    people.Queue([this](QWidget&) {
        TypePeriod(QStringLiteral("01012020"), QStringLiteral("15062026"));
        Key(Qt::Key_Down);  // Lista
        people.Queue([](QWidget&) {
            Type(QStringLiteral("sao jorge"));
            Key(Qt::Key_Tab);
            // Ticks the first row found, then the one below it.
            Key(Qt::Key_Space);
            Key(Qt::Key_Down);
            Key(Qt::Key_Space);
            Shot(QStringLiteral("teclado-clientes"));
            Key(Qt::Key_Return);
        });
        // F2 opens the picker straight from Lista, without the Tab to its button, and the focus is
        // on Lista again for the Enter.
        Key(Qt::Key_F2);
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_Tab);
    ASSERT_GT(ListRows(), 0);
    EXPECT_EQ(Focus(), List());
    // The clients were searched as "sao jorge", yet the names listed carry the accent.
    for (int r = 0; r < ListRows(); ++r)
        EXPECT_TRUE(ListCell(r, 1).contains(QStringLiteral("São Jorge"))) << ListCell(r, 1).toStdString();

    // All clients again by Ctrl+L, then the list and its order.
    people.Queue([](QWidget&) {
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Up);  // Todos
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_L, Qt::ControlModifier);
    // The size of the full list, which the search for a row to delete and the counts after the
    // deletion rely on.
    const int rows = ListRows();
    ASSERT_GT(rows, 3);
    // Ctrl+O sorts by the current column, so the cursor moves from column 0 to column 1 first.
    Key(Qt::Key_Right);  // Cliente
    Key(Qt::Key_O, Qt::ControlModifier);
    // Each name is compared with the one above it; equal neighbours pass, since one client may
    // have several renegotiations.
    for (int r = 1; r < rows; ++r)
        EXPECT_LE(QString::localeAwareCompare(ListCell(r - 1, 1), ListCell(r, 1)), 0);
    Key(Qt::Key_Down);
    Shot(QStringLiteral("teclado-lista-ordenada"));

    // Detalhe and back.
    auto* pages = Find<QTabWidget>("pgcPadrao");
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tshFormulario"));
    EXPECT_TRUE(Find<QLabel>("lblDiferenca")->text().startsWith(QStringLiteral("Diferença")));
    Shot(QStringLiteral("teclado-detalhe"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Focus(), List());

    // Search and search again.
    people.Queue([](QWidget&) {
        Type(QStringLiteral("sao jorge"));
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    const int found = ListCurrentRow();
    EXPECT_TRUE(ListCell(found, 1).contains(QStringLiteral("São Jorge")));
    Key(Qt::Key_F3);
    // Needs a second matching row in the list, as F3 has to leave the one found first.
    EXPECT_NE(ListCurrentRow(), found);
    EXPECT_TRUE(ListCell(ListCurrentRow(), 1).contains(QStringLiteral("São Jorge")));

    // Exportar, then Relatório from the menu by its letters.
    const QString sheet = folder.filePath(QStringLiteral("lista.xlsx"));
    // Answers are used in the order queued: the save dialog first, then the message that follows
    // it.
    people.Queue(SaveAs(sheet));
    people.Queue(PressKey(Qt::Key_Return));  // "Exportação concluída"
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo(sheet).size() > 0) << sheet.toStdString();
    EXPECT_TRUE(people.Messages().last().startsWith(QStringLiteral("Exportação concluída")));

    const QString pdf = folder.filePath(QStringLiteral("extrato.pdf"));
    people.Queue([](QWidget&) {
        Key(Qt::Key_Down);    // Lista inteira
        Key(Qt::Key_Return);  // Salvar PDF
    });
    people.Queue(SaveAs(pdf));
    people.Queue(PressKey(Qt::Key_Return));  // "Extrato salvo em …"
    Key(Qt::Key_M, Qt::AltModifier);
    // An open menu is a popup of its own and need not hold the focus widget that Key would use, so
    // the letter is sent to it directly and Settle is called by hand.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_R);
    Settle();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0) << pdf.toStdString();
    EXPECT_EQ(people.Messages().last(), QStringLiteral("Extrato salvo em \"%1\".").arg(pdf));

    // The period's chart by its letter: the arrows choose a month, Enter
    // makes its first renegotiation current, Esc leaves.
    Key(Qt::Key_M, Qt::AltModifier);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_G);
    Settle();
    // No answer is queued for the chart: Key and Settle return while it is open, and the test
    // works on it from outside.
    QWidget* chart = ActiveWindowNamed(QStringLiteral("frmGrafico"));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(FocusComesTo(chart->findChild<QWidget*>(QStringLiteral("chvPeriodo"))));
    Key(Qt::Key_End);
    Key(Qt::Key_Return);
    // Takes the label's text up to the first colon, read while the chart is still open.
    const QString month = chart->findChild<QLabel*>(QStringLiteral("lblMes"))->text().section(QLatin1Char(':'), 0, 0);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(FocusComesTo(List()));
    // The first ten characters are the date, without anything that follows it, such as
    // "15/06/2026". Only its year is compared with the month's label, which must then end in
    // "/2026".
    const QDate last = QDate::fromString(ListCell(ListCurrentRow(), 0).left(10), QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(last.isValid()) << ListCell(ListCurrentRow(), 0).toStdString();
    EXPECT_TRUE(month.endsWith(QStringLiteral("/%1").arg(last.year()))) << month.toStdString();

    // Help, left with Esc.
    Key(Qt::Key_F1);
    // A QPointer turns null if the window is deleted on closing, so the check after Esc can accept
    // either a deleted window or a hidden one.
    QPointer<QWidget> help = HelpWindow();
    ASSERT_NE(help, nullptr);
    auto* text = help->findChild<QTextBrowser*>(QStringLiteral("txtAjuda"));
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 2000)) << "the help has the keyboard";
    Shot(QStringLiteral("teclado-ajuda"));
    Key(Qt::Key_End);
    Shot(QStringLiteral("teclado-ajuda-fim"));
    Key(Qt::Key_Escape);
    EXPECT_TRUE(!help || !help->isVisible());
    EXPECT_EQ(Focus(), List());

    // A renegotiation that may be deleted, reached by the arrows; the
    // question answered by "S".
    const auto deletable = Query(
        "SELECT H.NMRAZSOCCLIE, H.DSHISTRENEGOFIN FROM (SELECT C.NMRAZSOCCLIE, R.DSHISTRENEGOFIN, R.CDFILIALNF, "
        "R.NRLANCTONF FROM HISTRENEGOFIN R JOIN CLIENTE C ON C.CDCLIENTE = R.CDCLIENTE WHERE R.CDEMPRESA = '01' "
        "AND R.DTHISTRENEGOFIN >= '2020-01-01' AND R.DTHISTRENEGOFIN < '2026-06-16') H WHERE NOT EXISTS (SELECT 1 "
        "FROM CONTAREC A LEFT JOIN BOLETOREC B ON B.CDFILIBOLREC = A.CDFILIBOLREC AND B.NRLANBOLREC = A.NRLANBOLREC "
        "WHERE A.CDFILIALNF = H.CDFILIALNF AND A.NRLANCTONF = H.NRLANCTONF AND (A.IDSTATREC = 'B' OR "
        "B.IDBOLREAL = 'S')) AND H.NMRAZSOCCLIE NOT LIKE '%Jorge%' AND H.NMRAZSOCCLIE NOT LIKE 'Luiz%'");
    // The query covers company 01 from 2020-01-01 to before 2026-06-16, the same days as the
    // period typed in the filter, so its rows can be found in the list. It leaves out those with a
    // linked CONTAREC row of status 'B' or a linked BOLETOREC row with IDBOLREAL 'S'.
    ASSERT_FALSE(deletable.empty()) << "the seeded list has a renegotiation that may be deleted";
    int target = -1;
    // Matches the client's name in column 1 and the description in column 3, and stops at the
    // first row where both agree.
    for (int r = 0; r < rows && target < 0; ++r)
        if (ListCell(r, 1).toStdString() == deletable[0][0] && ListCell(r, 3).toStdString() == deletable[0][1])
            target = r;
    ASSERT_GE(target, 0);
    // Starts from the top, so the number of Downs equals the row index: four of them reach row 4.
    Key(Qt::Key_Home, Qt::ControlModifier);
    for (int r = 0; r < target; ++r)
        Key(Qt::Key_Down);
    // The next key deletes the current row, so the test stops if that is not the one chosen.
    ASSERT_EQ(ListCurrentRow(), target);
    people.Queue([](QWidget&) {
        Shot(QStringLiteral("teclado-excluir"));
        Key(Qt::Key_S);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(people.Messages().last(), QStringLiteral("Confirma a exclusão do registro?"));
    EXPECT_EQ(ListRows(), rows - 1);

    // Exclusões: the filter's period holds none of today's; a period up to
    // the end of this year shows it, with Enter.
    const QString client = QString::fromStdString(deletable[0][0]);
    QString before, after;
    QStringList listed;
    // Texts and cells are copied out while the dialog is open and checked after Esc has closed it.
    // Enter here only searches the new period and leaves the dialog open.
    people.Queue([&](QWidget& dialog) {
        before = dialog.findChild<QLabel*>(QStringLiteral("lblSituacao"))->text();
        Key(Qt::Key_Tab);  // the end date
        Key(Qt::Key_Home);
        // Day and month are fixed and the year is the current one, giving "31122026" in 2026, so a
        // deletion made today falls inside the period.
        Type(QStringLiteral("3112") + QString::number(QDate::currentDate().year()));
        Key(Qt::Key_Return);
        after = dialog.findChild<QLabel*>(QStringLiteral("lblSituacao"))->text();
        auto* deletions = dialog.findChild<QTableView*>(QStringLiteral("dbgExclusoes"));
        for (int r = 0; r < deletions->model()->rowCount(); ++r)
            for (int c = 0; c < deletions->model()->columnCount(); ++c)
                listed << deletions->model()->index(r, c).data().toString();
        Shot(QStringLiteral("teclado-exclusoes"));
        Key(Qt::Key_Escape);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(before.startsWith(QStringLiteral("Não há renegociação excluída da empresa 01"))) << before.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("excluída"))) << after.toStdString();
    EXPECT_FALSE(after.startsWith(QStringLiteral("Não há"))) << after.toStdString();
    EXPECT_TRUE(listed.contains(client)) << listed.join(" | ").toStdString();

    // The menus by F10 and the arrows: Manutenção > Atualizar by its letter.
    Key(Qt::Key_F10);
    // Right replaces the open menu with the next one, so the active popup is asked for again
    // before the letter is sent.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_T);
    Settle();
    // The deleted row must not come back when the list is read again.
    EXPECT_EQ(ListRows(), rows - 1);

    EXPECT_EQ(mouse.events, 0) << "not one mouse event";
    EXPECT_TRUE(people.Unexpected().isEmpty()) << people.Unexpected().join('\n').toStdString();
}

}  // namespace
}  // namespace desktoptest
