#pragma once
// What an export holds, whatever the file format: one row per renegotiation
// (or per deletion) and, for each, the accounts it replaced and generated.
#include <QString>
#include <QVariant>
#include <vector>

#include "lib/Cells.h"

using TExportKind = lib::TCellKind;
using TExportColumn = lib::TColumn;
// One value per column, as lib::TRow holds them.
using TExportValues = lib::TRow;

struct TExportItem {
    TExportValues values;  // one per main column
    std::vector<TExportValues> replaced;   // one per account, per account column
    std::vector<TExportValues> generated;
};

struct TExportBook {
    QString mainSheet;     // "Renegociações", "Exclusões"
    QString mainKindName;  // row kind of the main rows in the CSV
    std::vector<TExportColumn> mainColumns;
    // The first keyColumns main columns are repeated on account rows, so
    // each account row says whose it is.
    int keyColumns = 2;
    std::vector<TExportItem> items;
};

// The columns of an account, as the grids show them.
const std::vector<TExportColumn>& AccountColumns();

namespace db {
class RowTable;
}
// The accounts of a data packet's table (the account grids' fields) as
// export rows; adds their "Valor" to `total` when given.
std::vector<TExportValues> AccountRows(const db::RowTable& accounts, double* total = nullptr);
// A field of a table's row as an export value: empty when the field is
// missing or null.
QVariant TextValue(const db::RowTable& t, std::size_t r, const char* field);
QVariant DateValue(const db::RowTable& t, std::size_t r, const char* field);
