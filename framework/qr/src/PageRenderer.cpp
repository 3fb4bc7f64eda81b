// The report's pages, laid out the way the toolkit prints a document that
// has no page size of its own (2 mm of sheet margin, 2 cm around the body,
// the page number at the lower right), with bands in place of that number.
#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <memory>

#include "qr/Report.h"

namespace qr {

namespace {

// The resolution the body is measured in before it goes to the device.
int SourceDpi(Qt::Orientation direction) {
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qRound(direction == Qt::Horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY());
    return 100;
}

struct PageGeometry {
    QRectF body;            // one page, in device pixels
    QPointF footerAnchor;   // right end of the footer's baseline
    QPointF headerAnchor;   // left end of the header's baseline
};

void PaintPage(QPainter& painter, const QTextDocument& document, const PageGeometry& geometry, int page,
               int pages, const TPageBands& bands) {
    painter.save();
    const QRectF& body = geometry.body;
    painter.translate(body.left(), body.top() - (page - 1) * body.height());
    const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
    QAbstractTextDocumentLayout::PaintContext context;
    painter.setClipRect(view);
    context.clip = view;
    // Black on paper, whatever the desktop's palette.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);

    painter.setClipping(false);
    painter.setFont(QFont(document.defaultFont()));
    const QString footer = BandText(bands.footer, page, pages);
    if (!footer.isEmpty())
        painter.drawText(qRound(geometry.footerAnchor.x() - painter.fontMetrics().horizontalAdvance(footer)),
                         qRound(geometry.footerAnchor.y() + view.top()), footer);
    const QString header = BandText(bands.header, page, pages);
    if (!header.isEmpty())
        painter.drawText(qRound(geometry.headerAnchor.x()), qRound(geometry.headerAnchor.y() + view.top()), header);
    painter.restore();
}

}  // namespace

QString BandText(const QString& band, int page, int pages) {
    QString text = band;
    return text.replace(QStringLiteral("%1"), QString::number(page)).replace(QStringLiteral("%2"), QString::number(pages));
}

int Render(const TReport& report, QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(report.page.paper), report.page.orientation, QMarginsF(),
                                     QPageLayout::Millimeter));
    device.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter painter(&device);
    if (!painter.isActive()) return 0;

    QTextDocument source;
    source.setHtml(report.html);
    (void)source.documentLayout();
    // Laid out again for the device, on a copy, as the toolkit prints.
    const std::unique_ptr<QTextDocument> document(source.clone());
    document->documentLayout()->setPaintDevice(painter.device());

    const qreal sourceDpiX = SourceDpi(Qt::Horizontal);
    const qreal sourceDpiY = SourceDpi(Qt::Vertical);
    const qreal scaleX = qreal(device.logicalDpiX()) / sourceDpiX;
    const qreal scaleY = qreal(device.logicalDpiY()) / sourceDpiY;
    const int marginX = int((2 / 2.54) * sourceDpiX);
    const int marginY = int((2 / 2.54) * sourceDpiY);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(marginX);
    frame.setRightMargin(marginX);
    frame.setTopMargin(marginY);
    frame.setBottomMargin(marginY);
    document->rootFrame()->setFrameFormat(frame);

    const int dpiY = painter.device()->logicalDpiY();
    const QFontMetrics metrics(document->defaultFont(), painter.device());
    PageGeometry geometry;
    geometry.body = QRectF(0, 0, device.width(), device.height());
    geometry.footerAnchor = QPointF(geometry.body.width() - marginX * scaleX,
                                    geometry.body.height() - marginY * scaleY + metrics.ascent() + 5 * dpiY / 72.0);
    geometry.headerAnchor = QPointF(marginX * scaleX, marginY * scaleY - metrics.descent() - 5 * dpiY / 72.0);
    document->setPageSize(geometry.body.size());

    const int pages = document->pageCount();
    const QPageRanges ranges = device.pageRanges();
    bool first = true;
    for (int page = 1; page <= pages; ++page) {
        if (!ranges.isEmpty() && !ranges.contains(page)) continue;
        if (!first && !device.newPage()) break;
        first = false;
        PaintPage(painter, *document, geometry, page, pages, report.bands);
    }
    return pages;
}

}  // namespace qr
