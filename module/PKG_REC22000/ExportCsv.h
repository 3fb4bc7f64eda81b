#pragma once
// The export as CSV the way Brazilian spreadsheets open it: UTF-8 with a
// byte order mark, ";" between fields, decimal commas, dates as dd/mm/yyyy.
// The first column says what a row is: the renegotiation itself or one of
// the accounts it replaced or generated.
#include <QByteArray>

#include "ExportBook.h"

QByteArray ExportCsv(const TExportBook& book);
