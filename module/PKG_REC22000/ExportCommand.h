#pragma once
// Saving an export: the person picks a file (the name's ending chooses XLSX
// or CSV), the rows are gathered, and the file is written whole or not at all.
#include <QString>
#include <functional>
#include <optional>

#include "ExportBook.h"

class QWidget;

// Writes `book` to `path` through a temporary file; false with `error` when
// it cannot, leaving nothing under `path` that was not there before.
bool WriteExport(const TExportBook& book, const QString& path, QString& error);

// Asks for the file, runs `collect` (nothing when the person cancelled it)
// and writes the book; a failure shows the message and abandons.
void SaveExport(QWidget* parent, const QString& suggestedName,
                const std::function<std::optional<TExportBook>()>& collect);
