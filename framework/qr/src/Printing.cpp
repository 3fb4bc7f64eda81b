/*
 * Prints a report through one QPrinter: the dialog stores the person's choices in it, page range
 * included, and Render then paints on it.
 */
#include "qr/Printing.h"

#include <QPrintDialog>
#include <QPrinter>

namespace qr {

bool PrintReport(const TReport& report, QWidget* parent, const QString& documentName, const QString& dialogTitle) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(dialogTitle);
    if (dialog.exec() != QDialog::Accepted) return false;
    Render(report, printer);
    return true;
}

}  // namespace qr
