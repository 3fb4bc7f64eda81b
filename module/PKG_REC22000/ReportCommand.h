#pragma once
// "Relatório…": asks which statement and where it goes, then saves it as a
// PDF (whole or not at all) or prints it through the system's print dialog.
#include <QString>

class QWidget;
class TfrmRenegociacao;
class TWorkProgress;

// Writes the laid-out `html` as a PDF at `path` through a temporary file;
// false with `error` when it cannot, or when `progress` was cancelled
// (`error` empty), leaving `path` as it was.
bool WriteReportPdf(const QString& html, const QString& path, QString& error, bool landscape = false,
                    const TWorkProgress* progress = nullptr);
// The same off the UI thread under a progress window with "Cancelar"; a
// failure shows its message. True once the file is in place.
bool SaveReportPdf(QWidget* parent, const QString& html, const QString& path, bool landscape);

void RunReport(TfrmRenegociacao& screen);
