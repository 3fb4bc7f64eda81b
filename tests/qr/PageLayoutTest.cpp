// Reports on paper: a long table across pages, the bands, page ranges, and
// the pages against the toolkit's own printing of the same document.
#include <gtest/gtest.h>

#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include "PdfPages.h"
#include "qr/PdfFile.h"
#include "qr/ReportBody.h"

namespace {

// Tied to the total written out in LongTable: 1 + 2 + ... + 150 = 150 × 151 / 2 = 11325, shown as
// "11.325,00". Changing one means changing the other.
constexpr int kRows = 150;

// The number is padded to three digits, so 7 gives "Linha 007". The row pattern and the cut after
// six characters in the tests rely on this form.
QString RowName(int row) { return QStringLiteral("Linha %1").arg(row, 3, 10, QLatin1Char('0')); }

// A report whose one table takes several pages: "Linha 001" to "Linha 150".
QString LongTable(bool repeatTitles) {
    qr::TReportTable table({{QStringLiteral("Descrição")}, {QStringLiteral("Valor"), qr::TAlign::Right}});
    table.SetFullWidth(true);
    table.SetRepeatTitles(repeatTitles);
    for (int r = 1; r <= kRows; ++r) table.AddRow({RowName(r), QStringLiteral("%1,00").arg(r)});
    table.AddTotal(QStringLiteral("Total geral"), {QStringLiteral("11.325,00")});
    return qr::TReportBody().AddTitle(QStringLiteral("Relatório de teste")).AddTable(table).Html();
}

// Page setup and bands stay at the values TReport starts with; a test then changes just the part
// it is about.
qr::TReport WithDefaultPages(const QString& html) {
    qr::TReport report;
    report.html = html;
    return report;
}

class PageLayoutTest : public ::testing::Test {
protected:
    QStringList Pages(const qr::TReport& report) {
        const QString path = folder.filePath(QStringLiteral("relatorio.pdf"));
        QString error;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failed write the page reading still runs and may report failures of its own.
        EXPECT_TRUE(qr::WritePdf(report, path, {QStringLiteral("Teste"), QStringLiteral("test_qr")}, error))
            << error.toStdString();
        // The texts are read before returning, so a later call may write over the same file
        // without disturbing earlier results.
        return qrtest::PageTexts(path);
    }
    QTemporaryDir folder;
};

TEST_F(PageLayoutTest, ALongTableBreaksBetweenRowsEachRowOnceTitlesRepeatedOnlyWhenAsked) {
    const QRegularExpression rowLine(QStringLiteral("^(Linha \\d{3}) (\\d+,00)$"));
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "titles repeated" : "titles once");
        const QStringList pages = Pages(WithDefaultPages(LongTable(repeat)));
        // Three pages give at least one that is neither first nor last, where a repeated title row
        // and a missing total can both be seen.
        ASSERT_GE(pages.size(), 3);
        QStringList rowsSeen;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList lines = qrtest::Lines(pages[p]);
            ASSERT_FALSE(lines.isEmpty());
            SCOPED_TRACE(testing::Message() << "page " << p + 1 << ":\n" << pages[p].toStdString());
            // Each row whole on one page: its name and its figure on one line.
            for (const QString& line : lines) {
                const auto match = rowLine.match(line);
                if (line.startsWith(QStringLiteral("Linha"))) {
                    // A row cut by a page break would leave a line with the name but not its
                    // figure, which does not fit the anchored pattern.
                    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
                    rowsSeen << match.captured(1);
                    // Skipping the six characters of "Linha " leaves the number: "Linha 042" gives
                    // "042", then 42, and the figure must be "42,00".
                    EXPECT_EQ(match.captured(2), QStringLiteral("%1,00").arg(match.captured(1).mid(6).toInt()));
                }
            }
            // Lines() reduces runs of blanks to one, so the two column titles read as one line
            // with a single space however far apart they are printed.
            const bool titled = lines.contains(QStringLiteral("Descrição Valor"));
            EXPECT_EQ(titled, p == 0 || repeat);
            // Past the first page, the titles' row opens the page or it holds none.
            EXPECT_TRUE(p == 0 || (lines.first() == QStringLiteral("Descrição Valor")) == repeat);
            EXPECT_EQ(lines.contains(QStringLiteral("Total geral 11.325,00")), p == pages.size() - 1);
            EXPECT_EQ(lines.last(), QString::number(p + 1)) << "the page number closes the page";
        }
        QStringList expected;
        for (int r = 1; r <= kRows; ++r) expected << RowName(r);
        // Comparing the whole sequence across pages catches losses, repeats and changes of order
        // at once.
        EXPECT_EQ(rowsSeen, expected) << "a row lost, repeated or out of order at a page break";
    }
}

TEST_F(PageLayoutTest, BandsCarryTheirTextOnEveryPageWithTheNumberAndTheCount) {
    struct Case {
        const char* header;
        const char* footer;
        const char* firstLine;  // %1 page, %2 pages; empty: the body's
        const char* lastLine;   // empty: the body's
    };
    // Between them the cases try a footer alone, a header alone and both together, with the page
    // number in either band.
    const Case cases[] = {
        {"", qr::kPaginaNDeM, "", "página %1 de %2"},
        {"Extrato de teste - folha %1", "", "Extrato de teste - folha %1", ""},
        {"Empresa 01", "%1/%2", "Empresa 01", "%1/%2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "header \"" << c.header << "\", footer \"" << c.footer << '"');
        qr::TReport report = WithDefaultPages(LongTable(false));
        report.bands = {QString::fromUtf8(c.header), QString::fromUtf8(c.footer)};
        const QStringList pages = Pages(report);
        ASSERT_GE(pages.size(), 3);
        const int count = int(pages.size());
        for (int p = 0; p < count; ++p) {
            const QStringList lines = qrtest::Lines(pages[p]);
            ASSERT_FALSE(lines.isEmpty());
            const QString number = QString::number(p + 1);
            // For page 2 of 5, "página %1 de %2" becomes "página 2 de 5". A pattern without one of
            // the marks passes through replace() unharmed.
            const auto expand = [&](const char* pattern) {
                return QString::fromUtf8(pattern).replace(QStringLiteral("%1"), number).replace(QStringLiteral("%2"),
                                                                                                 QString::number(count));
            };
            SCOPED_TRACE(testing::Message() << "page " << number.toStdString());
            if (*c.firstLine) {
                EXPECT_EQ(lines.first(), expand(c.firstLine));
            } else {
                // With no header the body opens the page: the report's title on the first, and a
                // table row on the others, as this table does not repeat its titles.
                EXPECT_TRUE(lines.first().startsWith(p == 0 ? QStringLiteral("Relatório") : QStringLiteral("Linha")));
            }
            if (*c.lastLine) {
                EXPECT_EQ(lines.last(), expand(c.lastLine));
            } else {
                EXPECT_NE(lines.last(), number) << "no page number when the footer is empty";
            }
        }
    }
}

TEST_F(PageLayoutTest, APageRangePrintsThosePagesAsTheyAreInTheWholeReport) {
    const qr::TReport report = WithDefaultPages(LongTable(false));
    const QStringList whole = Pages(report);
    ASSERT_GE(whole.size(), 3);
    const QString path = folder.filePath(QStringLiteral("paginas.pdf"));
    {
        // The block ends the writer before the file is read back, so the PDF is complete by then.
        QPdfWriter writer(path);
        writer.setResolution(300);
        QPageRanges ranges;
        // Ranges count pages from 1, while the lists count from 0: pages 2 and 3 are whole[1] and
        // whole[2].
        ranges.addRange(2, 3);
        writer.setPageRanges(ranges);
        EXPECT_EQ(qr::Render(report, writer), whole.size()) << "the count is the whole report's";
    }
    const QStringList part = qrtest::PageTexts(path);
    ASSERT_EQ(part.size(), 2);
    // The footer is compared along with the rows, so the first page printed must carry the number
    // 2 and not start again at 1.
    EXPECT_EQ(qrtest::Lines(part[0]), qrtest::Lines(whole[1]));
    EXPECT_EQ(qrtest::Lines(part[1]), qrtest::Lines(whole[2]));
}

// The body's pages stay where the toolkit's own printing puts them, so the
// statements keep their look; the default footer is its page number.
TEST_F(PageLayoutTest, WithTheDefaultBandsThePagesAreTheToolkitsOwnPrinting) {
    for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        SCOPED_TRACE(orientation == QPageLayout::Portrait ? "portrait" : "landscape");
        qr::TReport report = WithDefaultPages(LongTable(false));
        report.page.orientation = orientation;
        const QString ours = folder.filePath(QStringLiteral("ours.pdf"));
        const QString toolkit = folder.filePath(QStringLiteral("toolkit.pdf"));
        {
            // The orientation is not set on this writer; it has to reach the pages from
            // report.page through Render.
            QPdfWriter writer(ours);
            writer.setResolution(300);
            qr::Render(report, writer);
        }
        {
            QPdfWriter writer(toolkit);
            writer.setResolution(300);
            // The writer's margins are zero because QTextDocument::print, given a document without
            // a page size, adds its own margins and page number.
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(), QPageLayout::Millimeter));
            QTextDocument document;
            document.setHtml(report.html);
            document.print(&writer);
        }
        const auto expected = qrtest::PageImages(toolkit);
        ASSERT_GE(expected.size(), 2u);
        const auto actual = qrtest::PageImages(ours);
        // The loop below indexes `actual` by the size of `expected`, so a difference in page count
        // must stop the test here.
        ASSERT_EQ(actual.size(), expected.size());
        // EXPECT_TRUE on the comparison keeps the bytes of whole images out of the failure
        // message.
        for (std::size_t p = 0; p < expected.size(); ++p) EXPECT_TRUE(actual[p] == expected[p]) << "page " << p + 1;
    }
}

}  // namespace
