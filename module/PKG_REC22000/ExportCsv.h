#pragma once
// The export as CSV, in the form lib::TCsvWriter gives Brazilian
// spreadsheets. The first column says what a row is: the renegotiation
// itself or one of the accounts it replaced or generated.
#include <QByteArray>
#include <optional>

#include "ExportBook.h"

class TWorkProgress;

// With `progress`, counts the items and gives nothing once it is cancelled.
std::optional<QByteArray> ExportCsv(const TExportBook& book, TWorkProgress* progress = nullptr);
