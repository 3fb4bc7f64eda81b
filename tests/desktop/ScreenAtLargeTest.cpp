// The screen as a person sees it large: maximised by a double click on its
// title, the list with its amounts, Detalhe with the accounts' status and
// slip under both captions, Exclusões whole; the files it saves, named for
// the company and the day in the last folder used; the period's chart by
// keyboard alone. With REC_SHOT_DIR set (under a display) each view leaves
// a picture, and the statement its PDF.
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>

#include "DesktopFixture.h"

namespace desktoptest {
namespace {

class ScreenAtLargeTest : public DesktopTest {
protected:
    // A save dialog answered by keys: what it offers read, the whole path typed over it.
    ModalAnswers::Answer SaveAs(const QString& path, QString& offeredFolder, QString& offeredName) {
        return [path, &offeredFolder, &offeredName](QWidget& window) {
            auto* dialog = qobject_cast<QFileDialog*>(&window);
            ASSERT_NE(dialog, nullptr) << window.metaObject()->className();
            offeredFolder = dialog->directory().absolutePath();
            offeredName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            Key(Qt::Key_A, Qt::ControlModifier);
            Type(path);
            Key(Qt::Key_Return);
        };
    }
    int Column(const QString& title) const {
        for (int c = 0; c < List()->model()->columnCount(); ++c)
            if (List()->model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        ADD_FAILURE() << "no column " << title.toStdString();
        return 0;
    }
};

TEST_F(ScreenAtLargeTest, MaximisedTheListShowsItsAmountsAndDetalheWhyADeletionIsRefused) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    ASSERT_GT(ListRows(), 3);
    QTableView* list = List();
    const int description = list->columnWidth(3);
    auto* frame = qobject_cast<QMdiSubWindow*>(Screen().parentWidget());
    ASSERT_NE(frame, nullptr);
    shell->MainWindow().resize(1600, 900);
    Settle();
    const int title = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    // A double click: the first click, then the second one that doubles it.
    const QPoint onTitle(frame->width() / 2, title / 2);
    QTest::mouseClick(frame, Qt::LeftButton, {}, onTitle);
    QTest::mouseDClick(frame, Qt::LeftButton, {}, onTitle);
    Settle();
    ASSERT_TRUE(frame->isMaximized());
    EXPECT_GT(list->columnWidth(3), description);
    const int last = list->model()->columnCount() - 1;
    EXPECT_LE(list->columnViewportPosition(last) + list->columnWidth(last), list->viewport()->width());
    EXPECT_EQ(list->model()->headerData(Column(QStringLiteral("CPF/CNPJ")), Qt::Horizontal).toString(),
              QStringLiteral("CPF/CNPJ"));
    EXPECT_FALSE(ListCell(0, Column(QStringLiteral("Gerado"))).isEmpty());
    Shot(QStringLiteral("lista-maximizada-com-valores"));

    // Down the list to a renegotiation with a settled account, on Detalhe.
    auto* generated = Find<QTableView>("dgbContaOriginada");
    auto settled = [generated] {
        for (int r = 0; r < generated->model()->rowCount(); ++r)
            if (generated->model()->index(r, 5).data().toString() == QStringLiteral("Baixada"))
                return true;
        return false;
    };
    for (int r = 0; r < ListRows() && !settled(); ++r)
        Key(Qt::Key_Down);
    ASSERT_TRUE(settled()) << "the seeded list has a renegotiation with a settled account";
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Find<QTabWidget>("pgcPadrao")->currentWidget()->objectName(), QStringLiteral("tshFormulario"));
    EXPECT_TRUE(Find<QLabel>("lblContaOrigem")->isVisible());
    EXPECT_TRUE(Find<QLabel>("lblTotalSubstituidas")->text().startsWith(QStringLiteral("Total substituído")));
    EXPECT_EQ(generated->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Boleto"));
    Shot(QStringLiteral("detalhe-situacao-boleto-e-titulos"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);

    people.Queue([](QWidget& dialog) {
        for (const char* grid : {"dbgExclusoes", "dbgSubstituidas", "dbgGeradas"})
            EXPECT_EQ(dialog.findChild<QTableView*>(QString::fromLatin1(grid))->horizontalScrollBar()->maximum(), 0)
                << grid;
        Shot(QStringLiteral("exclusoes"));
        Key(Qt::Key_Escape);
    });
    Key(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
}

// Each file is offered under a name that gives the company and the day, in
// the home folder at first and then in the folder the last one went to; a
// saved statement says where it is.
TEST_F(ScreenAtLargeTest, FilesAreNamedForTheCompanyAndDayInTheLastFolderUsed) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    ASSERT_GT(ListRows(), 0);
    QTemporaryDir folder;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QString offeredFolder, offeredName;

    const QString sheet = folder.filePath(QStringLiteral("lista.xlsx"));
    people.Queue(SaveAs(sheet, offeredFolder, offeredName));
    people.Queue(PressKey(Qt::Key_Return));  // "Exportação concluída"
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(offeredName, QStringLiteral("renegociacoes-empresa-01-%1.xlsx").arg(today));
    EXPECT_EQ(offeredFolder, QDir::homePath());
    EXPECT_GT(QFileInfo(sheet).size(), 0);

    const QString pdf = folder.filePath(QStringLiteral("extrato-lista.pdf"));
    people.Queue([](QWidget&) {
        Key(Qt::Key_Down);    // Lista inteira
        Key(Qt::Key_Return);  // Salvar PDF
    });
    people.Queue(SaveAs(pdf, offeredFolder, offeredName));
    QString said;
    people.Queue([&said](QWidget& box) {
        said = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        Shot(QStringLiteral("extrato-salvo"));
        Key(Qt::Key_Return);
    });
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(offeredName, QStringLiteral("extrato-renegociacao-empresa-01-%1.pdf").arg(today));
    EXPECT_EQ(QDir(offeredFolder), QDir(folder.path())) << offeredFolder.toStdString();
    EXPECT_EQ(said, QStringLiteral("Extrato salvo em \"%1\".").arg(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    Keep(pdf);
}

// The chart by keyboard alone: its keys, the arrows and Enter, F1 for its
// own help page, Esc back to the list.
TEST_F(ScreenAtLargeTest, ThePeriodsChartByKeyboardAlone) {
    ChooseCompany(QStringLiteral("01"), ConfirmPeriodByKeyboard());
    ASSERT_GT(ListRows(), 3);
    Key(Qt::Key_G, Qt::ControlModifier);
    QPointer<QWidget> chart = ActiveWindowNamed(QStringLiteral("frmGrafico"));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Gráfico do período - Empresa 01 - %1")
                                        .arg(Find<QLineEdit>("edtNmEmpresa")->text()));
    auto* view = chart->findChild<QWidget*>(QStringLiteral("chvPeriodo"));
    EXPECT_TRUE(FocusComesTo(view));
    auto* month = chart->findChild<QLabel*>(QStringLiteral("lblMes"));
    // The last month (the list's latest renegotiations), then back and forth to it.
    Key(Qt::Key_End);
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    const QString chosen = month->text().section(QLatin1Char(':'), 0, 0);
    Key(Qt::Key_Return);
    // The list's current renegotiation is of that month.
    const QDate day = QDate::fromString(ListCell(ListCurrentRow(), 0).left(10), QStringLiteral("dd/MM/yyyy"));
    ASSERT_TRUE(day.isValid());
    const QStringList names{"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    EXPECT_EQ(chosen, QStringLiteral("%1/%2").arg(names[day.month() - 1]).arg(day.year()));
    EXPECT_TRUE(chart->findChild<QLabel*>(QStringLiteral("lblTotais"))->text().startsWith(QStringLiteral("Total substituído")));
    Shot(QStringLiteral("grafico-do-periodo"));

    Key(Qt::Key_F1);
    QPointer<QWidget> help = HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Ajuda - Gráfico do período"));
    const QString page = help->findChild<QTextBrowser*>(QStringLiteral("txtAjuda"))->toPlainText();
    EXPECT_TRUE(page.contains(QStringLiteral("primeira renegociação daquele mês"))) << page.left(200).toStdString();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(!help || !help->isVisible());
    EXPECT_TRUE(FocusComesTo(view)) << "the keyboard is back in the chart";

    Key(Qt::Key_Escape);
    EXPECT_FALSE(chart && chart->isVisible());
    EXPECT_TRUE(FocusComesTo(List())) << "the keyboard is back in the list";
}

}  // namespace
}  // namespace desktoptest
