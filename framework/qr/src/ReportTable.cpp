/*
 * Turns a table into HTML for the report body. Rows become markup as they are added and pile up in
 * call order, while the titles and the two switches are read only in Html, so a switch may be set
 * before or after the rows. The columns given at construction decide the alignment of cells and
 * the width of spans.
 */
#include "qr/ReportTable.h"

namespace qr {

namespace {
QString Span(std::size_t columns) {
    return columns > 1 ? QStringLiteral(" colspan='%1'").arg(columns) : QString();
}
}  // namespace

TReportTable::TReportTable(std::vector<TReportColumn> columns) : columns_(std::move(columns)) {}

QString TReportTable::Cell(std::size_t column, const QString& text) const {
    // A cell beyond the last column is still written, aligned left.
    const bool right = column < columns_.size() && columns_[column].align == TAlign::Right;
    return (right ? QStringLiteral("<td class='valor'>") : QStringLiteral("<td>")) + text.toHtmlEscaped() +
           QStringLiteral("</td>");
}

void TReportTable::AddRow(const QStringList& cells) {
    rows_ += QStringLiteral("<tr>");
    for (qsizetype c = 0; c < cells.size(); ++c) rows_ += Cell(std::size_t(c), cells[c]);
    rows_ += QStringLiteral("</tr>");
}

void TReportTable::AddNote(const QString& text) {
    rows_ += QStringLiteral("<tr><td%1>%2</td></tr>").arg(Span(columns_.size()), text.toHtmlEscaped());
}

void TReportTable::AddTotal(const QString& label, const QStringList& figures) {
    // With 5 columns and 2 figures, `first` is 3: the label spans columns 0 to 2 and the figures
    // take 3 and 4, each with its column's alignment.
    const std::size_t first = columns_.size() > std::size_t(figures.size()) ? columns_.size() - std::size_t(figures.size()) : 0;
    rows_ += QStringLiteral("<tr class='total'><td%1>%2</td>").arg(Span(first), label.toHtmlEscaped());
    for (qsizetype f = 0; f < figures.size(); ++f) rows_ += Cell(first + std::size_t(f), figures[f]);
    rows_ += QStringLiteral("</tr>");
}

QString TReportTable::Html() const {
    QString html = fullWidth_ ? QStringLiteral("<table class='dados' width='100%'>") : QStringLiteral("<table class='dados'>");
    QString titles;
    bool anyTitle = false;
    for (const TReportColumn& column : columns_) {
        anyTitle = anyTitle || !column.title.isEmpty();
        titles += QStringLiteral("<th");
        if (column.align == TAlign::Right) titles += QStringLiteral(" align='right' class='valor'");
        // Only "%1" is replaced and the last percent sign stays, so 30 gives width='30%'.
        if (column.widthPercent > 0) titles += QStringLiteral(" width='%1%'").arg(column.widthPercent);
        titles += QLatin1Char('>') + column.title.toHtmlEscaped() + QStringLiteral("</th>");
    }
    // Widths are written on the title cells alone, so a table without titles is sized by its
    // contents.
    if (anyTitle) {
        // A table head is what the layout repeats at the top of each page.
        titles = QStringLiteral("<tr>") + titles + QStringLiteral("</tr>");
        html += repeatTitles_ ? QStringLiteral("<thead>") + titles + QStringLiteral("</thead>") : titles;
    }
    return html + rows_ + QStringLiteral("</table>");
}

}  // namespace qr
