// The printable statement saved as PDF: rendered, its text read back.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QDate>
#include <QImage>

#include "../qr/PdfPages.h"
#include "MenuSupport.h"
#include "ModuleFixture.h"
#include "ReportCommand.h"
#include "ReportDialog.h"
#include "ScreenExtras.h"
#include "Totals.h"

namespace moduletest {
namespace {

// REC_KEEP_REPORTS names a folder where the rendered reports are kept to look at.
QString PdfText(const QString& pdf) {
    // QFile::copy does not overwrite, so a report already kept under the same file name stays as
    // it was and the new one is not stored.
    if (qEnvironmentVariableIsSet("REC_KEEP_REPORTS"))
        QFile::copy(pdf, QDir(qEnvironmentVariable("REC_KEEP_REPORTS")).filePath(QFileInfo(pdf).fileName()));
    QProcess tool;
    // "-layout" keeps the columns of a line together, and the final "-" sends the text to standard
    // output instead of a file.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a QString.
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // simplified() turns each run of spaces and line breaks into one space, so a phrase wrapped
    // over two lines is still found. Texts compared with the result need the same treatment.
    return QString::fromUtf8(tool.readAllStandardOutput()).simplified();
}

QString Amount(double v) { return db::FormatFloat(QStringLiteral("#,##0.00"), v); }

// The report window answered as the person does: pick the content, click "Salvar PDF…".
std::function<void(vcl::TForm&)> SavePdfOf(bool wholeList) {
    // The returned function runs later, when the window opens, so wholeList is captured by value;
    // a reference would outlive the parameter.
    return [wholeList](vcl::TForm& form) {
        // The cast to a reference throws std::bad_cast if some other form opens, so the script
        // cannot press buttons on the wrong window.
        auto& dialog = dynamic_cast<TfrmRelatorio&>(form);
        // Clicks six pixels in from the left edge at half height, not in the middle of the widget,
        // where mouseClick lands when given no position.
        if (wholeList) QTest::mouseClick(dialog.rbtLista, Qt::LeftButton, {}, QPoint(6, dialog.rbtLista->height() / 2));
        Press(dialog.btnPdf);
    };
}

class ReportTest : public ModuleTest {
protected:
    // "Relatório…" from the menu: the content chosen, "Salvar PDF…", the file named.
    void SaveStatement(TfrmRenegociacao& screen, bool wholeList, const QString& path) {
        ui.QueueModal(SavePdfOf(wholeList));
        ui.QueueSaveFileName(path);
        ChooseFromMenu(screen, screen.comandos->mnuRelatorio);
        ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    }
    QTemporaryDir folder;
};

TEST_F(ReportTest, TheCurrentRenegotiationsPdfHoldsClientTotalsAndDifference) {
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    FocusInto(screen.dbgPadrao);
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Down);
    ASSERT_GT(screen.cdsContasOriginadas->RecordCount(), 0u);
    const QString path = folder.filePath(QStringLiteral("extrato"));
    SaveStatement(screen, false, path);
    EXPECT_TRUE(ui.Titles().contains(QStringLiteral("Extrato de renegociação")));

    const QString text = PdfText(path + QStringLiteral(".pdf"));
    const double replaced = screen.totais->Replaced(), generated = screen.totais->Generated();
    EXPECT_TRUE(text.contains(QStringLiteral("Extrato de renegociação")));
    for (const QString& expected :
         {QString::fromStdString(screen.cdsRenegociacaoNMRAZSOCCLIE->AsString()).simplified(),
          QString::fromStdString(screen.cdsRenegociacaoNMOPERADOR->AsString()).simplified(),
          screen.edtNmEmpresa->Text().simplified(),
          QStringLiteral("Total substituído %1").arg(Amount(replaced)),
          QStringLiteral("Total gerado %1").arg(Amount(generated)),
          QStringLiteral("Diferença (gerado − substituído): %1 %2")
              .arg(DifferenceMeaning(generated - replaced), Amount(generated - replaced))})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\nin: " << text.toStdString();
    // Every generated account's amount is in its table.
    for (std::size_t r = 0; r < screen.cdsContasOriginadas->RecordCount(); ++r)
        EXPECT_TRUE(text.contains(screen.cdsContasOriginadasVRATUAREC->DisplayTextAt(r)));
}

TEST_F(ReportTest, TheWholeListHasOneLinePerRenegotiationWithItsTotals) {
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    const std::size_t rows = screen.cdsRenegociacao->RecordCount();
    ASSERT_GT(rows, 1u);
    const QString path = folder.filePath(QStringLiteral("lista.pdf"));
    SaveStatement(screen, true, path);
    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Lista de renegociações")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total de %1 renegociação(ões)").arg(QLocale().toString(qlonglong(rows)))))
        << text.toStdString();
    // The first row's client and its generated total, as the screen shows them.
    EXPECT_TRUE(text.contains(QString::fromStdString(screen.cdsRenegociacaoNMRAZSOCCLIE->AsString()).simplified()));
    EXPECT_TRUE(text.contains(Amount(screen.totais->Generated())));
}

// Every page of the whole list's statement after the first repeats the
// column titles and says which page of how many it is; the first opens with
// the period's chart; saving says where the file went, and the next save
// starts in that folder, under a name that gives the company and the day.
TEST_F(ReportTest, TheListsStatementOpensWithTheChartAndEveryPageHasItsTitlesAndNumber) {
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    LoadList(screen, 80);  // three months, more than a page
    ASSERT_EQ(screen.cdsRenegociacao->RecordCount(), 80u);
    const QString path = folder.filePath(QStringLiteral("lista.pdf"));
    SaveStatement(screen, true, path);
    EXPECT_EQ(ui.Texts(vcl::MessageKind::Information), QStringList{QStringLiteral("Extrato salvo em \"%1\".").arg(path)});
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    ASSERT_FALSE(ui.Events().empty());
    const auto save = std::find_if(ui.Events().begin(), ui.Events().end(), [](const auto& e) { return e.what == "save"; });
    ASSERT_NE(save, ui.Events().end());
    EXPECT_EQ(QFileInfo(save->text).fileName(), QStringLiteral("extrato-renegociacao-empresa-01-%1.pdf").arg(today));
    EXPECT_EQ(QFileInfo(save->text).absolutePath(), QDir::homePath()) << "nothing saved before: the home folder";

    const QStringList pages = qrtest::PageTexts(path);
    ASSERT_GE(pages.size(), 2);
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList lines = qrtest::Lines(pages[p]);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QStringLiteral("página %1 de %2").arg(p + 1).arg(pages.size()));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("Data Cliente Operador Descrição Substituído Gerado Diferença"));
        })) << pages[p].toStdString();
    }
    // The chart's bars, in their two colours, above the table on page one.
    const std::vector<QByteArray> images = qrtest::PageImages(path, 50);
    ASSERT_FALSE(images.empty());
    const QImage first = QImage::fromData(images.front());
    int blue = 0, orange = 0;
    for (int y = 0; y < first.height() / 2; ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QColor c = first.pixelColor(x, y);
            blue += std::abs(c.red() - 0x5b) < 12 && std::abs(c.green() - 0x7d) < 12 && std::abs(c.blue() - 0xb1) < 12;
            orange += std::abs(c.red() - 0xe0) < 12 && std::abs(c.green() - 0x8e) < 12 && std::abs(c.blue() - 0x3c) < 12;
        }
    EXPECT_GT(blue, 50);
    EXPECT_GT(orange, 50);

    // The next file starts in the folder of this one.
    ui.ClearRecord();
    ui.QueueSaveFileName(std::nullopt);
    ChooseFromMenu(screen, screen.comandos->mnuExportar);
    ASSERT_FALSE(ui.Events().empty());
    EXPECT_EQ(ui.Events().back().text,
              QDir(folder.path()).filePath(QStringLiteral("renegociacoes-empresa-01-%1.xlsx").arg(today)));
}

TEST_F(ReportTest, AnUnwritablePlaceGivesTheMessageAndNoFile) {
    QString error;
    EXPECT_FALSE(WriteReportPdf(QStringLiteral("<p>x</p>"), QStringLiteral("/proc/extrato.pdf"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/extrato.pdf")));
    // Cancelling the window does nothing at all.
    TfrmRenegociacao& screen = ScreenWithCompanyList();
    ui.QueueModal([](vcl::TForm& form) { Press(dynamic_cast<TfrmRelatorio&>(form).btnCancelar); });
    ChooseFromMenu(screen, screen.comandos->mnuRelatorio);
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    EXPECT_TRUE(ui.Errors().isEmpty());
}

}  // namespace
}  // namespace moduletest
