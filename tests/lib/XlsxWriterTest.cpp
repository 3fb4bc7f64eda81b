/*
 * Shows that a workbook's path is first put to the test on Close: Create accepts a folder that
 * does not exist, the sheet is filled as usual, and Close returns false with the reason and leaves
 * no file.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "lib/XlsxWriter.h"
#include "support/TempDir.h"

namespace {

TEST(TXlsxWorkbook, AWorkbookThatCannotBeWrittenSaysSoAndLeavesNoFile) {
    const support::TempDir folder;
    const QString path = QString::fromStdString((folder / "nao-existe" / "lista.xlsx").string());
    lib::TXlsxWorkbook workbook;
    QString error;
    ASSERT_TRUE(workbook.Create(path, error)) << error.toStdString();
    lib::TXlsxSheet sheet = workbook.AddSheet(QStringLiteral("Renegociações"));
    sheet.WriteHeader({{QStringLiteral("Valor"), lib::TCellKind::Amount}});
    sheet.Write(1, 0, 10.5, lib::TCellKind::Amount);
    EXPECT_FALSE(workbook.Close(error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
