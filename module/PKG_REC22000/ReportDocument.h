#pragma once
// "Extrato de renegociação": the statement of the current renegotiation
// (company, client, date, operator, description, the accounts it replaced
// and generated with their totals and the difference) or of the whole list
// (the month-by-month chart, then one line per renegotiation with its
// totals), laid out for paper.
#include <QString>

#include "ExportBook.h"
#include "qr/Report.h"
#include "qr/ReportBody.h"

class TfrmRenegociacao;

// The statement of the screen's current renegotiation, from what it shows.
QString CurrentRenegotiationReport(TfrmRenegociacao& screen);
// The statement of a whole list, as collected for an export.
QString ListReport(TfrmRenegociacao& screen, const TExportBook& list);
// The same under a head made elsewhere, without the chart.
QString ListReport(qr::TReportBody head, const TExportBook& list);
// The statement's pages: A4, the list's wide table on landscape ones,
// "página N de M" at the foot.
qr::TReport StatementPages(const QString& html, bool landscape = false);
