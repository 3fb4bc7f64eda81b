/*
 * Reads a finished PDF back through the command line tools pdftotext and pdftoppm, as text or as
 * one PNG for each page. Both must be on the path; a tool that fails or takes over a minute is
 * recorded as a test failure, and the caller still gets whatever output there was.
 */
#include "PdfPages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qrtest {

namespace {
QByteArray Run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    EXPECT_TRUE(tool.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": " << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput();
}
}  // namespace

QStringList PageTexts(const QString& pdf) {
    QStringList pages = QString::fromUtf8(Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}))
                            .split(QLatin1Char('\f'));
    // pdftotext ends a page with a form feed, so splitting two pages gives three parts, the last
    // one empty.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

std::vector<QByteArray> PageImages(const QString& pdf, int dpi) {
    QTemporaryDir folder;
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                                     folder.filePath(QStringLiteral("p"))});
    std::vector<QByteArray> images;
    // pdftoppm pads page numbers to equal width, so sorting by name gives page order: p-02 before
    // p-10.
    for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name)) {
        QFile image(folder.filePath(name));
        EXPECT_TRUE(image.open(QIODevice::ReadOnly));
        images.push_back(image.readAll());
    }
    return images;
}

QStringList Lines(const QString& page) {
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line.simplified();
    return lines;
}

}  // namespace qrtest
