/*
 * Writes workbooks through libxlsxwriter. Create opens the workbook and prepares the shared
 * formats, AddSheet hands out light handles that point into it, and Close produces the file and
 * frees the library's data. Handles must therefore not be used after Close or after the workbook
 * object is gone. Since rows are streamed, the header has to be written before any data row.
 */
#include "lib/XlsxWriter.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "ger/AmountText.h"
#include "ger/DateText.h"

namespace lib {

namespace {
double WidthOf(TCellKind kind, const QString& title) {
    // The width is the larger of a minimum per kind and the title's length plus 2: an Amount
    // column titled "Valor" gets 13, a Text column with a 30-character title gets 32.
    const double byKind = kind == TCellKind::Text ? 24 : kind == TCellKind::DateTime ? 19 : 13;
    return std::max(byKind, double(title.size()) + 2);
}
}  // namespace

void TXlsxSheet::WriteHeader(const std::vector<TColumn>& columns, int firstColumn) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto col = lxw_col_t(std::size_t(firstColumn) + c);
        worksheet_write_string(sheet_, 0, col, columns[c].title.toUtf8().constData(), formats_->title);
        worksheet_set_column(sheet_, col, col, WidthOf(columns[c].kind, columns[c].title), nullptr);
    }
    // Freezing at row 1, column 0 pins only the titles; no column is held when scrolling sideways.
    worksheet_freeze_panes(sheet_, 1, 0);
}

void TXlsxSheet::Write(int row, int column, const QVariant& value, TCellKind kind) {
    if (value.isNull()) return;
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(column);
    // Dates go in as plain day counts, and only the cell format makes them show as dates, so they
    // still sort and calculate as numbers.
    switch (kind) {
        case TCellKind::Amount: worksheet_write_number(sheet_, r, c, value.toDouble(), formats_->amount); break;
        case TCellKind::Date: worksheet_write_number(sheet_, r, c, value.toDouble(), formats_->date); break;
        case TCellKind::DateTime: worksheet_write_number(sheet_, r, c, value.toDouble(), formats_->dateTime); break;
        case TCellKind::Text: worksheet_write_string(sheet_, r, c, value.toString().toUtf8().constData(), nullptr); break;
    }
}

void TXlsxSheet::AutoFilter(int lastRow, int lastColumn) {
    worksheet_autofilter(sheet_, 0, 0, lxw_row_t(lastRow), lxw_col_t(lastColumn));
}

TXlsxWorkbook::~TXlsxWorkbook() {
    // Still set only when Close was never called, since Close clears the pointer; this avoids
    // freeing twice.
    if (workbook_) lxw_workbook_free(workbook_);
}

bool TXlsxWorkbook::Create(const QString& path, QString& error) {
    lxw_workbook_options options{};
    // Each row goes to the file once the next one starts, its texts inline:
    // a big list takes a fraction of the time and memory of a shared table.
    options.constant_memory = LXW_TRUE;
    // The library's own temporary files go to the target's folder.
    folder_ = QFile::encodeName(QFileInfo(path).absolutePath());
    // The option holds a bare pointer, so the bytes live in a member that lasts beyond this call.
    options.tmpdir = folder_.data();
    workbook_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!workbook_) {
        error = QStringLiteral("a planilha não pôde ser criada");
        return false;
    }
    // The workbook owns these formats and frees them with itself.
    formats_.title = workbook_add_format(workbook_);
    format_set_bold(formats_.title);
    formats_.amount = workbook_add_format(workbook_);
    format_set_num_format(formats_.amount, ger::kFormatoValor);
    formats_.date = workbook_add_format(workbook_);
    format_set_num_format(formats_.date, ger::kFormatoData);
    formats_.dateTime = workbook_add_format(workbook_);
    format_set_num_format(formats_.dateTime, ger::kFormatoDataHora);
    return true;
}

TXlsxSheet TXlsxWorkbook::AddSheet(const QString& name) {
    // The sheet keeps a pointer to this object's formats_, not a copy.
    return TXlsxSheet(workbook_add_worksheet(workbook_, name.toUtf8().constData()), formats_);
}

bool TXlsxWorkbook::Close(QString& error) {
    if (!workbook_) {
        error = QStringLiteral("a planilha não pôde ser criada");
        return false;
    }
    const lxw_error result = workbook_close(workbook_);
    workbook_ = nullptr;  // closing frees it, whatever the result
    if (result != LXW_NO_ERROR) {
        error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}

}  // namespace lib
