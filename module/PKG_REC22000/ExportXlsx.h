#pragma once
// The export as an XLSX workbook: the main rows on one sheet, the accounts
// replaced and generated on one sheet each, with real number and date cells
// shown in the Brazilian formats.
#include <QString>

#include "ExportBook.h"

class TWorkProgress;

// Writes the workbook to `path`; false with `error` on failure. With
// `progress`, counts the items and stops once it is cancelled (false,
// `error` empty).
bool ExportXlsx(const TExportBook& book, const QString& path, QString& error, TWorkProgress* progress = nullptr);
