#pragma once
// Saving an export: the person picks a file (the name's ending chooses XLSX
// or CSV), then the rows are gathered and the file is written off the UI
// thread under a progress window with "Cancelar"; the file is written whole
// or not at all.
#include <QString>
#include <functional>
#include <optional>

#include "ExportBook.h"

class QWidget;
class TWorkProgress;

// Writes `book` to `path` through a temporary file; false with `error` when
// it cannot, leaving nothing under `path` that was not there before. With
// `progress`, counts the items written and, once it is cancelled, stops and
// writes nothing (false, `error` empty).
bool WriteExport(const TExportBook& book, const QString& path, QString& error, TWorkProgress* progress = nullptr);

// Asks for the file, then runs `collect` (nothing when it was cancelled) and
// writes the book, both off the UI thread; a failure shows its message and
// abandons, as cancelling does without one.
void SaveExport(QWidget* parent, const QString& suggestedName,
                const std::function<std::optional<TExportBook>(TWorkProgress&)>& collect);
// The same for a book made at once, on the UI thread.
void SaveExport(QWidget* parent, const QString& suggestedName,
                const std::function<std::optional<TExportBook>()>& collect);
