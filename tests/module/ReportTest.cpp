// The printable statement saved as PDF: rendered, its text read back.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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
    TfrmRenegociacao& ScreenWithList() {
        TfrmRenegociacao& screen = OpenScreen();
        // Queued before the company is chosen, because leaving the company panel may open the
        // filter dialog at once and the dialog needs its answer waiting.
        ui.QueueModal(ConfirmPeriod(rtl::TDateTime::FromDate(2020, 1, 1), rtl::TDateTime::FromDate(2026, 12, 31)));
        ChooseCompany(screen, QStringLiteral("01"));
        EXPECT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
        return screen;
    }
    // The folder and the PDFs in it are removed together with the fixture, so a report must be
    // read before the test ends.
    QTemporaryDir folder;
};

TEST_F(ReportTest, TheCurrentRenegotiationsPdfHoldsClientTotalsAndDifference) {
    TfrmRenegociacao& screen = ScreenWithList();
    FocusInto(screen.dbgPadrao);
    // Moves to the second row, so the report has to follow the current renegotiation and not just
    // take the first one.
    QTest::keyClick(screen.dbgPadrao, Qt::Key_Down);
    // With no generated accounts the loop at the end would check nothing and still pass.
    ASSERT_GT(screen.cdsContasOriginadas->RecordCount(), 0u);
    // Given without a suffix on purpose: the text is read back from "extrato.pdf", so saving has
    // to add ".pdf". The whole-list test passes the suffix itself and reads the same path back.
    const QString path = folder.filePath(QStringLiteral("extrato"));
    // Both answers must be queued before the menu is used, since the window and then the file name
    // are asked for while that call runs.
    ui.QueueModal(SavePdfOf(false));
    ui.QueueSaveFileName(path);
    ChooseFromMenu(screen, screen.comandos->mnuRelatorio);
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    EXPECT_TRUE(ui.Titles().contains(QStringLiteral("Extrato de renegociação")));

    const QString text = PdfText(path + QStringLiteral(".pdf"));
    // Taken from the screen's own totals, so the PDF is held to what the person sees rather than
    // to a separate calculation.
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
    TfrmRenegociacao& screen = ScreenWithList();
    const std::size_t rows = screen.cdsRenegociacao->RecordCount();
    // A single row could not tell the whole list from the report of the current renegotiation.
    ASSERT_GT(rows, 1u);
    const QString path = folder.filePath(QStringLiteral("lista.pdf"));
    ui.QueueModal(SavePdfOf(true));
    ui.QueueSaveFileName(path);
    ChooseFromMenu(screen, screen.comandos->mnuRelatorio);
    ASSERT_TRUE(ui.Errors().isEmpty()) << ui.Errors().join('\n').toStdString();
    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Lista de renegociações")));
    EXPECT_TRUE(text.contains(QStringLiteral("Total de %1 renegociação(ões)").arg(QLocale().toString(qlonglong(rows)))))
        << text.toStdString();
    // The first row's client and its generated total, as the screen shows them.
    EXPECT_TRUE(text.contains(QString::fromStdString(screen.cdsRenegociacaoNMRAZSOCCLIE->AsString()).simplified()));
    // ScreenWithList leaves the first row current, so Generated() still belongs to that row.
    EXPECT_TRUE(text.contains(Amount(screen.totais->Generated())));
}

TEST_F(ReportTest, AnUnwritablePlaceGivesTheMessageAndNoFile) {
    QString error;
    // On Linux /proc takes no new files, even from a privileged user, so the failure does not
    // depend on the rights the test runs with.
    EXPECT_FALSE(WriteReportPdf(QStringLiteral("<p>x</p>"), QStringLiteral("/proc/extrato.pdf"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/extrato.pdf")));
    // Cancelling the window does nothing at all.
    TfrmRenegociacao& screen = ScreenWithList();
    ui.QueueModal([](vcl::TForm& form) { Press(dynamic_cast<TfrmRelatorio&>(form).btnCancelar); });
    ChooseFromMenu(screen, screen.comandos->mnuRelatorio);
    // Zero pending answers shows that the window did open and used the queued one. No file name is
    // queued, because cancelling should not get as far as asking for it.
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    EXPECT_TRUE(ui.Errors().isEmpty());
}

}  // namespace
}  // namespace moduletest
