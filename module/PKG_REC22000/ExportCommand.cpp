/*
 * Takes an export from the file question to the closing message. The path is asked first, so a
 * cancelled question costs no fetching; then the book is collected and written on the worker of
 * RunWithProgress, while the calling thread waits and afterwards reads the outcome from shared
 * locals. The data goes to a temporary file in the format the path's ending selects, and takes its
 * final name only when the commit succeeds.
 */
#include "ExportCommand.h"

#include <QDir>
#include <QFileInfo>

#include "ExportCsv.h"
#include "ExportXlsx.h"
#include "FetchProgress.h"
#include "SaveLocation.h"
#include "korvane/ErrorMessage.h"
#include "lib/ReplacementFile.h"
#include "rtl/Exceptions.h"
#include "vcl/Interaction.h"

namespace {
// Case is ignored, so "lista.CSV" is written as CSV; every other ending gives a workbook.
bool IsCsv(const QString& path) { return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0; }
}  // namespace

bool WriteExport(const TExportBook& book, const QString& path, QString& error, TWorkProgress* progress) {
    lib::TReplacementFile file(path);
    if (!file.Create()) {
        error = file.Error();
        return false;
    }
    // Begin sets the count back to zero, so the units counted while collecting do not carry over
    // into the writing step.
    if (progress) progress->Begin(QStringLiteral("Gravando o arquivo…"), int(book.items.size()));
    if (IsCsv(path)) {
        const std::optional<QByteArray> bytes = ExportCsv(book, progress);
        if (!bytes) return false;  // cancelled: the temporary file goes with `file`
        if (!file.Write(*bytes)) {
            error = file.Error();
            return false;
        }
    } else if (!ExportXlsx(book, file.TemporaryPath(), error, progress)) {
        return false;
    }
    // Last look at the cancellation: once Commit has succeeded, a later "Cancelar" no longer takes
    // the file back.
    if (progress && progress->Cancelled()) return false;
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

namespace {

// The file the person picks, with the format's ending when it has none.
std::optional<QString> AskExportPath(const QString& suggestedName) {
    const std::optional<QString> chosen = vcl::CurrentInteraction().AskSaveFileName(
        QStringLiteral("Exportar"), SuggestedPath(suggestedName),
        QStringLiteral("Planilha XLSX (*.xlsx);;Texto CSV separado por ponto e vírgula (*.csv)"));
    if (!chosen) return std::nullopt;
    QString path = *chosen;
    // "lista" becomes "lista.xlsx"; a name that already has an ending is kept as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    return path;
}

void CollectAndWrite(QWidget* parent, const QString& path,
                     const std::function<std::optional<TExportBook>(TWorkProgress&)>& collect) {
    QString error;
    std::size_t rows = 0;
    bool written = false;
    try {
        // The worker fills `error`, `rows` and `written` by reference. That needs no lock because
        // RunWithProgress waits for the thread to end before it returns. `ended` is false after
        // any cancellation, even one that came after the commit; `written` tells the two apart, so
        // a finished file still gets its success message.
        const bool ended = RunWithProgress(parent, QStringLiteral("Exportando…"), [&](TWorkProgress& progress) {
            const std::optional<TExportBook> book = collect(progress);
            if (!book || progress.Cancelled()) return;
            rows = book->items.size();
            written = WriteExport(*book, path, error, &progress);
        });
        // Cancelled before the file was in place: nothing written, nothing to say.
        if (!ended && !written) return;
    } catch (const rtl::EAbort&) {
        // An abort ends the export without a message, unlike the other exceptions.
        return;
    } catch (const std::exception& e) {
        korvane::MensErro(QString::fromUtf8(e.what()), true);
        return;
    }
    if (!written) {
        korvane::MensErro(lib::WriteFailureMessage(path, error), true);
        return;
    }
    // Reached only after a successful write, so a failed or cancelled export leaves the remembered
    // folder alone.
    RememberFolder(path);
    vcl::CurrentInteraction().ShowMessage(
        vcl::MessageKind::Information,
        QStringLiteral("Exportação concluída: %1 linha(s) gravada(s) em \"%2\".")
            .arg(rows)
            .arg(QDir::toNativeSeparators(path)));
}

}  // namespace

void SaveExport(QWidget* parent, const QString& suggestedName,
                const std::function<std::optional<TExportBook>(TWorkProgress&)>& collect) {
    if (const std::optional<QString> path = AskExportPath(suggestedName)) CollectAndWrite(parent, *path, collect);
}

void SaveExport(QWidget* parent, const QString& suggestedName,
                const std::function<std::optional<TExportBook>()>& collect) {
    const std::optional<QString> path = AskExportPath(suggestedName);
    if (!path) return;
    std::optional<TExportBook> book = collect();
    if (!book) return;
    // The lambda hands the book over by moving it, so it can serve one call only. The reference to
    // the local stays valid because CollectAndWrite returns after the work has ended.
    CollectAndWrite(parent, *path, [&book](TWorkProgress&) { return std::move(book); });
}
