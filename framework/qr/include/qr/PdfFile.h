#pragma once
// A report saved as a PDF file.
#include <QString>
#include <functional>

#include "qr/Report.h"

namespace qr {

// What the PDF says of itself.
struct TPdfInfo {
    QString title;
    QString creator;
};

// Writes `report` as a PDF at `path` through a temporary file, so `path`
// holds the old file or the whole new one; false with `error` when it cannot.
// When `cancelled` says so once the pages are made, nothing replaces `path`
// (false, `error` empty).
bool WritePdf(const TReport& report, const QString& path, const TPdfInfo& info, QString& error,
              const std::function<bool()>& cancelled = {});

}  // namespace qr
