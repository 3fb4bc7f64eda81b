#pragma once
// The body of a report, block after block, in the report library's look:
// a title, texts, labelled values, section titles, tables and pictures.
#include <QImage>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "qr/ReportTable.h"

namespace qr {

// Labelled values in a paragraph, several to a line:
// "Empresa: 01 - Matriz   Período: 01/01/2026 a 31/01/2026".
class TFieldLines {
public:
    // On the current line, after the fields before it.
    TFieldLines& Add(const QString& label, const QString& value);
    TFieldLines& NewLine();
    QString Html() const;

private:
    std::vector<std::vector<std::pair<QString, QString>>> lines_{{}};
};

using TLabelledValues = std::vector<std::pair<QString, QString>>;

class TReportBody {
public:
    TReportBody& AddTitle(const QString& text);
    TReportBody& AddParagraph(const QString& text);
    TReportBody& AddFields(const TFieldLines& fields);
    // One labelled value under the other, the values lined up.
    TReportBody& AddFieldColumn(const TLabelledValues& fields);
    TReportBody& AddSection(const QString& title);
    TReportBody& AddTable(const TReportTable& table);
    // A picture, centred, `width` layout pixels wide (about 1/96 in) and as
    // high as its proportions give; kept in the body itself, so the body
    // alone carries everything it shows.
    TReportBody& AddImage(const QImage& image, int width);

    // The whole document with the report's style sheet.
    QString Html() const;

private:
    TReportBody& Add(const QString& html);

    QString blocks_;
};

}  // namespace qr
