#pragma once
// A report ready for paper: its body and how its pages look.
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QPagedPaintDevice;

namespace qr {

// The sheet. The body keeps 2 cm of margin inside the sheet's printable
// area, as the toolkit's own document printing does.
struct TPageSetup {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// In a band's text "%1" is the page's number and "%2" the number of pages.
inline constexpr const char* kNumeroDaPagina = "%1";
inline constexpr const char* kPaginaNDeM = "página %1 de %2";

// What each page carries in its margins, outside the body: the header on the
// left above the body, the footer on the right below it. Empty: nothing.
struct TPageBands {
    QString header;
    QString footer = QString::fromLatin1(kNumeroDaPagina);
};

struct TReport {
    QString html;  // the body, as TReportBody gives it
    TPageSetup page;
    TPageBands bands;
};

// Lays the report out on `device`'s pages (a PDF writer or a printer),
// within the page range the device was given; returns the number of pages
// the report takes, 0 when the device cannot be painted on.
int Render(const TReport& report, QPagedPaintDevice& device);

// "%1" and "%2" of a band replaced by the page's number and the count.
QString BandText(const QString& band, int page, int pages);

}  // namespace qr
