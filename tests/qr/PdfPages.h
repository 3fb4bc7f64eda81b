#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qrtest {

// The text of each page of a PDF, as pdftotext lays it out, one string per page.
QStringList PageTexts(const QString& pdf);
// Each page of a PDF drawn as a PNG image, as pdftoppm gives it.
std::vector<QByteArray> PageImages(const QString& pdf, int dpi = 60);
// The lines of a page's text that hold something.
QStringList Lines(const QString& page);

}  // namespace qrtest
