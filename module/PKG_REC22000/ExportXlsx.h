#pragma once
// The export as an XLSX workbook: the main rows on one sheet, the accounts
// replaced and generated on one sheet each, with real number and date cells
// shown in the Brazilian formats.
#include <QString>

#include "ExportBook.h"

// Writes the workbook to `path`; false with `error` on failure.
bool ExportXlsx(const TExportBook& book, const QString& path, QString& error);
