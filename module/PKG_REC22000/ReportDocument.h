#pragma once
// "Extrato de renegociação": the statement of the current renegotiation
// (company, client, date, operator, description, the accounts it replaced
// and generated with their totals and the difference) or of the whole list
// (one line per renegotiation with its totals), laid out for paper.
#include <QString>

#include "ExportBook.h"

class QPagedPaintDevice;
class TfrmRenegociacao;

// The statement of the screen's current renegotiation, from what it shows.
QString CurrentRenegotiationReport(TfrmRenegociacao& screen);
// The statement of a whole list, as collected for an export.
QString ListReport(TfrmRenegociacao& screen, const TExportBook& list);
// Lays `html` out on A4 pages of `device` (a PDF writer or a printer); the
// list's wide table goes on landscape pages.
void RenderReport(const QString& html, QPagedPaintDevice& device, bool landscape = false);
