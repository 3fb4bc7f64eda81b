/*
 * Builds a workbook with libxlsxwriter: one sheet for the main rows and one each for replaced and
 * generated accounts. A single pass over the items feeds the three sheets, each with its own row
 * counter, and account rows start with the key columns of their item. Cells are typed by column
 * kind, so the display formats are made once and shared by the sheets. The file is complete only
 * after the workbook is closed, and that result decides success.
 */
#include "ExportXlsx.h"

#include <xlsxwriter.h>

#include <QFileInfo>
#include <algorithm>

namespace {

struct Formats {
    lxw_format* title;
    lxw_format* amount;
    lxw_format* date;
    lxw_format* dateTime;
};

void WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QVariant& value, TExportKind kind,
               const Formats& f) {
    // No cell is written for a null, so an unknown amount stays blank and is not shown as 0,00.
    if (value.isNull()) return;
    switch (kind) {
        case TExportKind::Amount: worksheet_write_number(sheet, row, col, value.toDouble(), f.amount); break;
        // Day counts from 30/12/1899 agree with spreadsheet serial dates from March 1900 on, so no
        // conversion is needed: 45292 shows as 01/01/2024, and 45292.5 in a DateTime column adds
        // 12:00:00.
        case TExportKind::Date: worksheet_write_number(sheet, row, col, value.toDouble(), f.date); break;
        case TExportKind::DateTime: worksheet_write_number(sheet, row, col, value.toDouble(), f.dateTime); break;
        case TExportKind::Text:
            worksheet_write_string(sheet, row, col, value.toString().toUtf8().constData(), nullptr);
            break;
    }
}

double WidthOf(TExportKind kind, const QString& title) {
    // The kind sets a minimum and a long title widens it: the Amount column "Total substituído"
    // has 17 characters, so it gets 19 and not 13.
    const double byKind = kind == TExportKind::Text ? 24 : kind == TExportKind::DateTime ? 19 : 13;
    return std::max(byKind, double(title.size()) + 2);
}

// Titles go in row 0 starting at column `first`, which lets an account sheet take two calls, one
// for the keys and one for the account columns beside them.
void WriteHeader(lxw_worksheet* sheet, const std::vector<TExportColumn>& columns, lxw_col_t first,
                 const Formats& f) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto col = lxw_col_t(first + c);
        worksheet_write_string(sheet, 0, col, columns[c].title.toUtf8().constData(), f.title);
        worksheet_set_column(sheet, col, col, WidthOf(columns[c].kind, columns[c].title), nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
}

}  // namespace

bool ExportXlsx(const TExportBook& book, const QString& path, QString& error) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    // The library's own temporary files go to the folder of the output, so that is the folder that
    // needs the free space.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!workbook) {
        error = QStringLiteral("a planilha não pôde ser criada");
        return false;
    }
    Formats f{};
    f.title = workbook_add_format(workbook);
    format_set_bold(f.title);
    f.amount = workbook_add_format(workbook);
    format_set_num_format(f.amount, "#,##0.00");
    f.date = workbook_add_format(workbook);
    format_set_num_format(f.date, "dd/mm/yyyy");
    f.dateTime = workbook_add_format(workbook);
    format_set_num_format(f.dateTime, "dd/mm/yyyy hh:mm:ss");

    lxw_worksheet* main = workbook_add_worksheet(workbook, book.mainSheet.toUtf8().constData());
    lxw_worksheet* replaced = workbook_add_worksheet(workbook, "Contas substituídas");
    lxw_worksheet* generated = workbook_add_worksheet(workbook, "Contas geradas");

    const auto& accounts = AccountColumns();
    // keyColumns must not exceed the number of main columns, or this range would run past the end.
    const std::vector<TExportColumn> keys(book.mainColumns.begin(), book.mainColumns.begin() + book.keyColumns);
    WriteHeader(main, book.mainColumns, 0, f);
    for (lxw_worksheet* sheet : {replaced, generated}) {
        WriteHeader(sheet, keys, 0, f);
        WriteHeader(sheet, accounts, lxw_col_t(keys.size()), f);
    }
    // Row 0 holds the titles. The counters advance separately because an item adds one main row
    // but as many account rows as it has accounts.
    lxw_row_t mainRow = 1, replacedRow = 1, generatedRow = 1;
    for (const TExportItem& item : book.items) {
        for (std::size_t c = 0; c < book.mainColumns.size(); ++c)
            WriteCell(main, mainRow, lxw_col_t(c), item.values.at(c), book.mainColumns[c].kind, f);
        ++mainRow;
        const std::tuple<lxw_worksheet*, lxw_row_t*, const std::vector<TExportValues>*> groups[] = {
            {replaced, &replacedRow, &item.replaced}, {generated, &generatedRow, &item.generated}};
        for (const auto& [sheet, row, rows] : groups) {
            for (const TExportValues& account : *rows) {
                for (std::size_t c = 0; c < keys.size(); ++c)
                    WriteCell(sheet, *row, lxw_col_t(c), item.values.at(c), keys[c].kind, f);
                for (std::size_t c = 0; c < accounts.size(); ++c)
                    WriteCell(sheet, *row, lxw_col_t(keys.size() + c), account.at(c), accounts[c].kind, f);
                // The group holds a pointer to the counter, so the next item goes on below these
                // rows.
                ++*row;
            }
        }
    }
    // mainRow is already one past the last row: three items fill rows 1 to 3 and leave it at 4.
    // Without items the range is the title row alone.
    worksheet_autofilter(main, 0, 0, mainRow - 1, lxw_col_t(book.mainColumns.size() - 1));

    // Closing is what writes the file, so disk errors surface here. It also frees the workbook,
    // and no sheet or format pointer may be used afterwards.
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}
