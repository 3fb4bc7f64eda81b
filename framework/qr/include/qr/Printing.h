#pragma once
// A report sent to a printer the person picks.
#include <QString>

#include "qr/Report.h"

class QWidget;

namespace qr {

// Shows the system's print dialog over `parent` and prints `report` on the
// printer chosen there; false when the person cancelled.
bool PrintReport(const TReport& report, QWidget* parent, const QString& documentName, const QString& dialogTitle);

}  // namespace qr
