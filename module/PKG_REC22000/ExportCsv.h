#pragma once
// The export as CSV, in the form lib::TCsvWriter gives Brazilian
// spreadsheets. The first column says what a row is: the renegotiation
// itself or one of the accounts it replaced or generated.
#include <QByteArray>

#include "ExportBook.h"

QByteArray ExportCsv(const TExportBook& book);
