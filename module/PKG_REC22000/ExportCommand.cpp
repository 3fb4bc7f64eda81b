#include "ExportCommand.h"

#include <QDir>
#include <QFileInfo>

#include "ExportCsv.h"
#include "ExportXlsx.h"
#include "SaveLocation.h"
#include "korvane/ErrorMessage.h"
#include "lib/ReplacementFile.h"
#include "vcl/Interaction.h"

namespace {
bool IsCsv(const QString& path) { return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0; }
}  // namespace

bool WriteExport(const TExportBook& book, const QString& path, QString& error) {
    lib::TReplacementFile file(path);
    if (!file.Create()) {
        error = file.Error();
        return false;
    }
    if (IsCsv(path)) {
        if (!file.Write(ExportCsv(book))) {
            error = file.Error();
            return false;
        }
    } else if (!ExportXlsx(book, file.TemporaryPath(), error)) {
        return false;
    }
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

void SaveExport(QWidget*, const QString& suggestedName,
                const std::function<std::optional<TExportBook>()>& collect) {
    const std::optional<QString> chosen = vcl::CurrentInteraction().AskSaveFileName(
        QStringLiteral("Exportar"), SuggestedPath(suggestedName),
        QStringLiteral("Planilha XLSX (*.xlsx);;Texto CSV separado por ponto e vírgula (*.csv)"));
    if (!chosen) return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    const std::optional<TExportBook> book = collect();
    if (!book) return;
    QString error;
    if (!WriteExport(*book, path, error)) korvane::MensErro(lib::WriteFailureMessage(path, error), true);
    RememberFolder(path);
    vcl::CurrentInteraction().ShowMessage(
        vcl::MessageKind::Information,
        QStringLiteral("Exportação concluída: %1 linha(s) gravada(s) em \"%2\".")
            .arg(book->items.size())
            .arg(QDir::toNativeSeparators(path)));
}
