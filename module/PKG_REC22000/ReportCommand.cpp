/*
 * Takes a report from the dialog to the printer or a PDF file. RunReport asks for the content and
 * the destination, collects the accounts in the background when the whole list is wanted, builds
 * the HTML back on the UI thread, and then prints it or hands it to SaveReportPdf. Both background
 * steps go through InBackground, which turns exceptions into a message and a false result, so
 * callers simply stop there.
 */
#include "ReportCommand.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "Cli_rec22000.h"
#include "FetchProgress.h"
#include "ListCollection.h"
#include "ReportDialog.h"
#include "ReportDocument.h"
#include "SaveLocation.h"
#include "korvane/ErrorMessage.h"
#include "lib/ReplacementFile.h"
#include "qr/PdfFile.h"
#include "qr/Printing.h"
#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

bool WriteReportPdf(const QString& html, const QString& path, QString& error, bool landscape,
                    const TWorkProgress* progress) {
    // The last argument tells the writer whether the user cancelled; without a `progress` it
    // answers false throughout.
    return qr::WritePdf(StatementPages(html, landscape), path,
                        {QStringLiteral("Extrato de renegociação"), QStringLiteral("REC22000")}, error,
                        [progress] { return progress && progress->Cancelled(); });
}

namespace {

// The work off the UI thread under a progress window; false when it was
// cancelled or failed (the failure shown).
bool InBackground(QWidget* parent, const QString& label, const std::function<void(TWorkProgress&)>& work) {
    // An EAbort ends the work silently, so its handler stands before the general one, which shows
    // the message.
    try {
        return RunWithProgress(parent, label, work);
    } catch (const rtl::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        korvane::MensErro(QString::fromUtf8(e.what()), true);
        return false;
    }
}

}  // namespace

bool SaveReportPdf(QWidget* parent, const QString& html, const QString& path, bool landscape) {
    // The work fills both variables by reference, so they are read only once InBackground has
    // returned.
    QString error;
    bool written = false;
    const bool ended = InBackground(parent, QStringLiteral("Gravando o relatório…"), [&](TWorkProgress& progress) {
        written = WriteReportPdf(html, path, error, landscape, &progress);
    });
    // A cancelled run or an exception leaves `ended` false, and InBackground has dealt with it;
    // only a write that ran to its end and reported failure is shown here.
    if (ended && !written) korvane::MensErro(lib::WriteFailureMessage(path, error), true);
    return written;
}

void RunReport(TfrmRenegociacao& screen) {
    std::unique_ptr<TfrmRelatorio> dialog(vcl::CreateForm<TfrmRelatorio>(nullptr));
    if (dialog->ShowModal() != vcl::mrOk) return;
    // Both answers are copied out before reset() destroys the dialog that holds them.
    const TfrmRelatorio::Destino destino = dialog->Escolha();
    const bool lista = dialog->ListaInteira();
    dialog.reset();

    QString html;
    if (lista) {
        // Taken here, before the work starts, so that the worker reads `source` and not the
        // screen.
        const TListSource source = ListSourceOf(screen);
        std::optional<TExportBook> book;
        // A cancelled collection can also show as an empty book, so the result and the book are
        // both checked before the book is used.
        if (!InBackground(&screen, QStringLiteral("Preparando o relatório…"),
                          [&](TWorkProgress& progress) { book = CollectList(source, progress); }) ||
            !book)
            return;
        html = ListReport(screen, *book);
    } else {
        html = CurrentRenegotiationReport(screen);
    }

    if (destino == TfrmRelatorio::Destino::Impressora) {
        // The whole list, with its seven columns, is printed in landscape, a single renegotiation
        // in portrait.
        qr::PrintReport(StatementPages(html, lista), &screen, QStringLiteral("Extrato de renegociação"),
                        QStringLiteral("Imprimir extrato de renegociação"));
        return;
    }
    const std::optional<QString> chosen = vcl::CurrentInteraction().AskSaveFileName(
        QStringLiteral("Salvar relatório"),
        SuggestedPath(DatedFileName(QStringLiteral("extrato-renegociacao"), screen.medCdEmpresa->Text(),
                                    QStringLiteral(".pdf"))),
        QStringLiteral("Documento PDF (*.pdf)"));
    if (!chosen) return;
    QString path = *chosen;
    // A name typed as "extrato" becomes "extrato.pdf"; one that already has a suffix is kept as
    // typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    if (!SaveReportPdf(&screen, html, path, lista)) return;
    RememberFolder(path);
    vcl::CurrentInteraction().ShowMessage(
        vcl::MessageKind::Information,
        QStringLiteral("Extrato salvo em \"%1\".").arg(QDir::toNativeSeparators(path)));
}
