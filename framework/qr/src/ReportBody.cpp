/*
 * Builds a report's body as one HTML string. The Add methods turn their input into a fragment,
 * escaping plain text on the way, and append it to the same string, so blocks appear in the order
 * of the calls. Field lines and tables make their own fragments, and Html wraps the result with
 * the style sheet. Render loads that document into a QTextDocument, so the markup has to stay
 * within what Qt's rich text understands.
 */
#include "qr/ReportBody.h"

#include <QBuffer>

namespace qr {

namespace {
// TReportTable writes the class names `dados`, `valor` and `total`, so renaming one means changing
// both files.
const char* const kStyle =
    "<style>"
    "body { font-family: 'DejaVu Sans', sans-serif; font-size: 8pt; }"
    "h1 { font-size: 14pt; margin-bottom: 2px; }"
    "h2 { font-size: 9pt; margin-top: 12px; margin-bottom: 4px; }"
    "table.dados { border-collapse: collapse; }"
    "table.dados th { background-color: #e8e8e8; text-align: left; padding: 2px 6px; }"
    "table.dados td { padding: 2px 6px; border-bottom: 1px solid #cccccc; }"
    "td.valor, th.valor { text-align: right; white-space: nowrap; }"
    "tr.total td { font-weight: bold; border-top: 1px solid #000000; }"
    "</style>";
}  // namespace

TFieldLines& TFieldLines::Add(const QString& label, const QString& value) {
    // `lines_` starts with one empty line, so back() is valid before any NewLine.
    lines_.back().emplace_back(label, value);
    return *this;
}

TFieldLines& TFieldLines::NewLine() {
    lines_.emplace_back();
    return *this;
}

QString TFieldLines::Html() const {
    QStringList lines;
    for (const auto& line : lines_) {
        QStringList fields;
        // One arg call fills both places in a single pass, so a label that contains "%2" stays as
        // typed.
        for (const auto& [label, value] : line)
            fields << QStringLiteral("<b>%1</b> %2").arg(label.toHtmlEscaped(), value.toHtmlEscaped());
        lines << fields.join(QStringLiteral(" &nbsp; "));
    }
    return QStringLiteral("<p>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

TReportBody& TReportBody::Add(const QString& html) {
    blocks_ += html;
    return *this;
}

TReportBody& TReportBody::AddTitle(const QString& text) {
    return Add(QStringLiteral("<h1>%1</h1>").arg(text.toHtmlEscaped()));
}

TReportBody& TReportBody::AddParagraph(const QString& text) {
    return Add(QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
}

TReportBody& TReportBody::AddFields(const TFieldLines& fields) { return Add(fields.Html()); }

// Without the `dados` class, this table gets no rules or shading.
TReportBody& TReportBody::AddFieldColumn(const TLabelledValues& fields) {
    QString rows;
    for (const auto& [label, value] : fields)
        rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label.toHtmlEscaped(), value.toHtmlEscaped());
    return Add(QStringLiteral("<table>") + rows + QStringLiteral("</table>"));
}

TReportBody& TReportBody::AddSection(const QString& title) {
    return Add(QStringLiteral("<h2>%1</h2>").arg(title.toHtmlEscaped()));
}

TReportBody& TReportBody::AddTable(const TReportTable& table) { return Add(table.Html()); }

TReportBody& TReportBody::AddImage(const QImage& image, int width) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The layout reads a data address as the picture it holds.
    const int height = image.width() > 0 ? width * image.height() / image.width() : 0;
    // An 800 by 600 picture at width 400 gets height 400 * 600 / 800 = 300. Base64 has no percent
    // sign, so the chained arg calls cannot mistake picture data for a place marker.
    return Add(QStringLiteral("<p align=\"center\"><img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\"></p>")
                   .arg(QString::fromLatin1(png.toBase64()))
                   .arg(width)
                   .arg(height));
}

QString TReportBody::Html() const {
    return QStringLiteral("<html><head>") + QString::fromUtf8(kStyle) + QStringLiteral("</head><body>") + blocks_ +
           QStringLiteral("</body></html>");
}

}  // namespace qr
