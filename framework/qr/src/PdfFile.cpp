/*
 * Renders the report into a temporary file and puts it in place of the target only after the
 * writer has closed it, the caller has not cancelled and the file has bytes.
 */
#include "qr/PdfFile.h"

#include <QFileInfo>
#include <QPdfWriter>

#include "lib/ReplacementFile.h"

namespace qr {

bool WritePdf(const TReport& report, const QString& path, const TPdfInfo& info, QString& error,
              const std::function<bool()>& cancelled) {
    lib::TReplacementFile file(path);
    if (!file.Create()) {
        error = file.Error();
        return false;
    }
    {
        QPdfWriter writer(file.TemporaryPath());
        writer.setTitle(info.title);
        writer.setCreator(info.creator);
        // Render scales its margins to this: on a 96 dpi screen, 75 source pixels become 234.
        writer.setResolution(300);
        Render(report, writer);
    }  // the writer finishes the file when it goes
    // An empty function tests false, so a caller that gives none is not asked.
    if (cancelled && cancelled()) return false;  // the temporary file goes with `file`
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

}  // namespace qr
