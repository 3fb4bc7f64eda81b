/*
 * Writes a book to three sheets in a single pass over the items, each sheet keeping its own next
 * row. Account rows start with the item's key columns, which tie them back to their main row.
 * Nothing is returned but success or failure; a caller that gets false must discard what lies at
 * `path`, since a cancellation leaves before the workbook is closed.
 */
#include "ExportXlsx.h"

#include "FetchProgress.h"
#include "lib/XlsxWriter.h"

bool ExportXlsx(const TExportBook& book, const QString& path, QString& error, TWorkProgress* progress) {
    lib::TXlsxWorkbook workbook;
    if (!workbook.Create(path, error)) return false;
    lib::TXlsxSheet main = workbook.AddSheet(book.mainSheet);
    lib::TXlsxSheet replaced = workbook.AddSheet(QStringLiteral("Contas substituídas"));
    lib::TXlsxSheet generated = workbook.AddSheet(QStringLiteral("Contas geradas"));

    const auto& accounts = AccountColumns();
    // Needs keyColumns to be no larger than the number of main columns, as the range is copied
    // unchecked.
    const std::vector<TExportColumn> keys(book.mainColumns.begin(), book.mainColumns.begin() + book.keyColumns);
    const int keyCount = int(keys.size());
    main.WriteHeader(book.mainColumns);
    for (lib::TXlsxSheet* sheet : {&replaced, &generated}) {
        sheet->WriteHeader(keys);
        // The account titles start right after the keys: with two keys, at column index 2.
        sheet->WriteHeader(accounts, keyCount);
    }
    // Rows count from zero and the header holds row 0, so data starts at 1.
    int mainRow = 1, replacedRow = 1, generatedRow = 1;
    for (const TExportItem& item : book.items) {
        if (progress) {
            if (progress->Cancelled()) return false;
            progress->Advance();
        }
        for (std::size_t c = 0; c < book.mainColumns.size(); ++c)
            main.Write(mainRow, int(c), item.values.at(c), book.mainColumns[c].kind);
        ++mainRow;
        const std::tuple<lib::TXlsxSheet*, int*, const std::vector<TExportValues>*> groups[] = {
            {&replaced, &replacedRow, &item.replaced}, {&generated, &generatedRow, &item.generated}};
        for (const auto& [sheet, row, rows] : groups) {
            for (const TExportValues& account : *rows) {
                for (int c = 0; c < keyCount; ++c) sheet->Write(*row, c, item.values.at(std::size_t(c)), keys[std::size_t(c)].kind);
                for (std::size_t c = 0; c < accounts.size(); ++c)
                    sheet->Write(*row, keyCount + int(c), account.at(c), accounts[c].kind);
                ++*row;
            }
        }
    }
    // After three items mainRow is 4, so the filter ends at row 3, the last one written; an empty
    // book gives row 0, the header alone.
    main.AutoFilter(mainRow - 1, int(book.mainColumns.size()) - 1);
    return workbook.Close(error);
}
