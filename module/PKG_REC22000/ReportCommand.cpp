#include "ReportCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

#include "Cli_rec22000.h"
#include "ListCollection.h"
#include "ReportDialog.h"
#include "ReportDocument.h"
#include "lib/ReplacementFile.h"
#include "vcl/Interaction.h"

bool WriteReportPdf(const QString& html, const QString& path, QString& error, bool landscape) {
    lib::TReplacementFile file(path);
    if (!file.Create()) {
        error = file.Error();
        return false;
    }
    {
        QPdfWriter writer(file.TemporaryPath());
        writer.setTitle(QStringLiteral("Extrato de renegociação"));
        writer.setCreator(QStringLiteral("REC22000"));
        writer.setResolution(300);
        RenderReport(html, writer, landscape);
    }  // the writer finishes the file when it goes
    if (QFileInfo(file.TemporaryPath()).size() == 0) {
        error = QStringLiteral("o documento ficou vazio");
        return false;
    }
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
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
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Extrato de renegociação"));
        QPrintDialog print(&printer, &screen);
        print.setWindowTitle(QStringLiteral("Imprimir extrato de renegociação"));
        if (print.exec() == QDialog::Accepted) RenderReport(html, printer, lista);
        return;
    }
    const std::optional<QString> chosen = vcl::CurrentInteraction().AskSaveFileName(
        QStringLiteral("Salvar relatório"), QDir::home().filePath(QStringLiteral("extrato-renegociacao.pdf")),
        QStringLiteral("Documento PDF (*.pdf)"));
    if (!chosen) return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    QString error;
    if (!WriteReportPdf(html, path, error, lista)) korvane::MensErro(lib::WriteFailureMessage(path, error), true);
}
