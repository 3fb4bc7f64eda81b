#pragma once
// "Relatório…": asks which statement and where it goes, then saves it as a
// PDF (whole or not at all) or prints it through the system's print dialog.
#include <QString>

class TfrmRenegociacao;

// Writes the laid-out `html` as a PDF at `path` through a temporary file;
// false with `error` when it cannot.
bool WriteReportPdf(const QString& html, const QString& path, QString& error, bool landscape = false);

void RunReport(TfrmRenegociacao& screen);
