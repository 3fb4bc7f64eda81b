/*
 * Turns database rows into export cells, leaving a cell blank when the column is missing or the
 * value is null.
 */
#include "ExportBook.h"

#include <cmath>

#include "db/RowTable.h"

// The order must match kFields in AccountRows, which fills the cells by position.
const std::vector<TExportColumn>& AccountColumns() {
    static const std::vector<TExportColumn> columns{
        {QStringLiteral("Vencimento"), TExportKind::Date},
        {QStringLiteral("Conta"), TExportKind::Text},
        {QStringLiteral("Parc."), TExportKind::Text},
        {QStringLiteral("Descrição da conta"), TExportKind::Text},
        {QStringLiteral("Valor"), TExportKind::Amount},
    };
    return columns;
}

QVariant TextValue(const db::RowTable& t, std::size_t r, const char* field) {
    const int c = t.FieldIndex(field);
    return c < 0 || t.IsNull(r, std::size_t(c)) ? QVariant() : QVariant(QString::fromUtf8(t.Text(r, std::size_t(c))));
}

// Passes on the date's numeric value, not formatted text.
QVariant DateValue(const db::RowTable& t, std::size_t r, const char* field) {
    const int c = t.FieldIndex(field);
    return c < 0 || t.IsNull(r, std::size_t(c)) ? QVariant() : QVariant(t.DateTime(r, std::size_t(c)).Value());
}

std::vector<TExportValues> AccountRows(const db::RowTable& accounts, double* total) {
    static const char* const kFields[] = {"DTATUAVENREC", "NRSEQVENREC", "NRPARCELAREC", "DSCONTAREC", "VRATUAREC"};
    int cols[5];
    for (int i = 0; i < 5; ++i) cols[i] = accounts.FieldIndex(kFields[i]);
    std::vector<TExportValues> rows;
    long long cents = 0;
    for (std::size_t r = 0; r < accounts.RowCount(); ++r) {
        TExportValues v(5);
        auto has = [&](int i) { return cols[i] >= 0 && !accounts.IsNull(r, std::size_t(cols[i])); };
        if (has(0)) v[0] = accounts.DateTime(r, std::size_t(cols[0])).Value();
        for (int i : {1, 2, 3})
            if (has(i)) v[i] = QString::fromUtf8(accounts.Text(r, std::size_t(cols[i])));
        if (has(4)) {
            const double amount = accounts.Float(r, std::size_t(cols[4]));
            v[4] = amount;
            // Sums the amounts in whole cents so that binary fractions do not pile up: 0.10 and
            // 0.20 add 10 and 20, giving 0.30.
            cents += std::llround(amount * 100.0);
        }
        rows.push_back(std::move(v));
    }
    // Added to, not assigned, so a caller can run up a total over several tables and must set it
    // to a start value first.
    if (total) *total += double(cents) / 100.0;
    return rows;
}
