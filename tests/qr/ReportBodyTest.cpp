// The blocks of a report body, read back as the layout reads them.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "qr/ReportBody.h"

namespace {

const QString kMarkup = QStringLiteral("<b>Ltda</b> & \"filhos\" <br>");

// The table in a report's body, laid out as the report's pages read it.
struct LaidOutTable {
    explicit LaidOutTable(const qr::TReportTable& laid) {
        document.setHtml(qr::TReportBody().AddTable(laid).Html());
        for (QTextFrame* frame : document.rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable*>(frame))) break;
    }
    QString Text(int row, int column) const { return table->cellAt(row, column).firstCursorPosition().block().text(); }
    bool Right(int row, int column) const {
        return table->cellAt(row, column).firstCursorPosition().blockFormat().alignment() & Qt::AlignRight;
    }
    QTextDocument document;
    QTextTable* table = nullptr;
};

TEST(ReportBody, EveryBlockShowsTextsAsTheyAreNeverAsMarkup) {
    qr::TReportTable table({{kMarkup}, {QStringLiteral("Valor"), qr::TAlign::Right}});
    table.AddRow({kMarkup, kMarkup});
    table.AddNote(kMarkup);
    table.AddTotal(kMarkup, {kMarkup});
    qr::TReportBody body;
    body.AddTitle(kMarkup)
        .AddParagraph(kMarkup)
        .AddFields(qr::TFieldLines().Add(kMarkup, kMarkup).NewLine().Add(kMarkup, kMarkup))
        .AddFieldColumn({{kMarkup, kMarkup}})
        .AddSection(kMarkup)
        .AddTable(table);
    QTextDocument document;
    document.setHtml(body.Html());
    EXPECT_EQ(document.toPlainText().count(kMarkup), 15) << document.toPlainText().toStdString();
}

TEST(ReportTable, TitlesNoteAndTotalFallUnderTheirColumns) {
    qr::TReportTable table({{QStringLiteral("Vencimento")},
                            {QStringLiteral("Descrição")},
                            {QStringLiteral("Valor"), qr::TAlign::Right}});
    table.AddRow({QStringLiteral("01/06/2026"), QStringLiteral("Parcela 1"), QStringLiteral("1.234,50")});
    table.AddNote(QStringLiteral("Nenhuma outra conta."));
    table.AddTotal(QStringLiteral("Total"), {QStringLiteral("1.234,50")});
    const LaidOutTable laid(table);
    ASSERT_NE(laid.table, nullptr);
    ASSERT_EQ(laid.table->rows(), 4);
    ASSERT_EQ(laid.table->columns(), 3);
    EXPECT_EQ(laid.Text(0, 0), "Vencimento");
    EXPECT_TRUE(laid.Right(0, 2)) << "a figure's title sits over the figures";
    EXPECT_EQ(laid.Text(1, 2), "1.234,50");
    EXPECT_TRUE(laid.Right(1, 2));
    EXPECT_FALSE(laid.Right(1, 1));
    EXPECT_EQ(laid.table->cellAt(2, 0).columnSpan(), 3);
    EXPECT_EQ(laid.Text(2, 0), "Nenhuma outra conta.");
    EXPECT_EQ(laid.table->cellAt(3, 0).columnSpan(), 2);
    EXPECT_EQ(laid.Text(3, 0), "Total");
    EXPECT_EQ(laid.Text(3, 2), "1.234,50");
    EXPECT_TRUE(laid.Right(3, 2));
    EXPECT_EQ(laid.table->format().headerRowCount(), 0) << "titles repeat only when asked";
}

TEST(ReportTable, TheTitlesRowRepeatsOnlyWhenAskedAndOnlyWhenThereIsOne) {
    struct Case {
        bool titled;
        bool repeat;
        int rows;
        int headerRows;
    };
    const Case cases[] = {{true, false, 3, 0}, {true, true, 3, 1}, {false, true, 2, 0}, {false, false, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "titled " << c.titled << ", repeat " << c.repeat);
        qr::TReportTable table({{c.titled ? QStringLiteral("Cliente") : QString()}, {QString(), qr::TAlign::Right}});
        table.SetRepeatTitles(c.repeat);
        table.AddRow({QStringLiteral("Ana"), QStringLiteral("1,00")});
        table.AddRow({QStringLiteral("Rui"), QStringLiteral("2,00")});
        const LaidOutTable laid(table);
        ASSERT_NE(laid.table, nullptr);
        EXPECT_EQ(laid.table->rows(), c.rows);
        EXPECT_EQ(laid.table->format().headerRowCount(), c.headerRows);
        EXPECT_EQ(laid.Text(c.rows - 2, 0), "Ana");
    }
}

}  // namespace
