#include "ReportCommand.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "Cli_rec22000.h"
#include "ListCollection.h"
#include "ReportDialog.h"
#include "ReportDocument.h"
#include "SaveLocation.h"
#include "lib/ReplacementFile.h"
#include "qr/PdfFile.h"
#include "qr/Printing.h"
#include "vcl/Interaction.h"

bool WriteReportPdf(const QString& html, const QString& path, QString& error, bool landscape) {
    return qr::WritePdf(StatementPages(html, landscape), path,
                        {QStringLiteral("Extrato de renegociação"), QStringLiteral("REC22000")}, error);
}

void RunReport(TfrmRenegociacao& screen) {
    std::unique_ptr<TfrmRelatorio> dialog(vcl::CreateForm<TfrmRelatorio>(nullptr));
    if (dialog->ShowModal() != vcl::mrOk) return;
    const TfrmRelatorio::Destino destino = dialog->Escolha();
    const bool lista = dialog->ListaInteira();
    dialog.reset();

    QString html;
    if (lista) {
        const std::optional<TExportBook> book = CollectList(screen);
        if (!book) return;
        html = ListReport(screen, *book);
    } else {
        html = CurrentRenegotiationReport(screen);
    }

    if (destino == TfrmRelatorio::Destino::Impressora) {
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
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    QString error;
    if (!WriteReportPdf(html, path, error, lista)) korvane::MensErro(lib::WriteFailureMessage(path, error), true);
    RememberFolder(path);
    vcl::CurrentInteraction().ShowMessage(
        vcl::MessageKind::Information,
        QStringLiteral("Extrato salvo em \"%1\".").arg(QDir::toNativeSeparators(path)));
}
