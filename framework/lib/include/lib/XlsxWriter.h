#pragma once
// XLSX workbooks with real number and date cells shown in the Brazilian
// formats, and bold column titles that stay in view.
#include <QByteArray>
#include <QString>
#include <vector>

#include "lib/Cells.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace lib {

struct TXlsxFormats {
    lxw_format* title = nullptr;
    lxw_format* amount = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
};

// One sheet of a workbook; rows and columns count from 0, the titles' row
// being row 0. Rows come in order: a cell of a row above the last one
// written is dropped.
class TXlsxSheet {
public:
    // The columns' titles in row 0 from `firstColumn` on, each column as wide
    // as its kind and title need; row 0 stays in view when scrolling.
    void WriteHeader(const std::vector<TColumn>& columns, int firstColumn = 0);
    // Writes nothing for a null value.
    void Write(int row, int column, const QVariant& value, TCellKind kind);
    // The filter buttons over rows 0 to `lastRow`, columns 0 to `lastColumn`.
    void AutoFilter(int lastRow, int lastColumn);

private:
    friend class TXlsxWorkbook;
    TXlsxSheet(lxw_worksheet* sheet, const TXlsxFormats& formats) : sheet_(sheet), formats_(&formats) {}

    lxw_worksheet* sheet_;
    const TXlsxFormats* formats_;
};

class TXlsxWorkbook {
public:
    TXlsxWorkbook() = default;
    ~TXlsxWorkbook();  // a workbook not closed is dropped, nothing written
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    // Starts the workbook that Close() writes to `path`; false with `error`.
    bool Create(const QString& path, QString& error);
    // Sheets come in the order they are added; only after Create().
    TXlsxSheet AddSheet(const QString& name);
    // Writes the file; false with `error`. The workbook is done either way.
    bool Close(QString& error);

private:
    lxw_workbook* workbook_ = nullptr;
    QByteArray folder_;  // given to the library for its temporary files
    TXlsxFormats formats_;
};

}  // namespace lib
