/*
 * Flattens a book into one table: each item gives a main row, followed directly by its replaced
 * accounts and then its generated ones. All rows share the same columns (the row kind, the main
 * columns, the account columns), and cells that do not apply stay empty so that the rest keep
 * their place. The text is built in memory and returned whole, or not at all after a cancellation.
 */
#include "ExportCsv.h"

#include "FetchProgress.h"
#include "lib/CsvWriter.h"

std::optional<QByteArray> ExportCsv(const TExportBook& book, TWorkProgress* progress) {
    const auto& accounts = AccountColumns();
    QStringList header{QStringLiteral("Tipo")};
    for (const auto& c : book.mainColumns) header << lib::CsvText(c.title);
    for (const auto& c : accounts) header << lib::CsvText(c.title);

    lib::TCsvWriter csv;
    csv.AddLine(header);
    const int mainCount = int(book.mainColumns.size());
    for (const TExportItem& item : book.items) {
        if (progress) {
            if (progress->Cancelled()) return std::nullopt;
            progress->Advance();
        }
        QStringList line{lib::CsvText(book.mainKindName)};
        for (int c = 0; c < mainCount; ++c) line << lib::CsvField(item.values.at(c), book.mainColumns[c].kind);
        for (std::size_t c = 0; c < accounts.size(); ++c) line << QString();
        csv.AddLine(line);
        const std::pair<const char*, const std::vector<TExportValues>*> groups[] = {
            {"Conta substituída", &item.replaced}, {"Conta gerada", &item.generated}};
        for (const auto& [kind, rows] : groups) {
            for (const TExportValues& account : *rows) {
                QStringList row{QString::fromUtf8(kind)};
                // With eight main columns and keyColumns at 2, an account row repeats the first
                // two values and leaves six cells empty before its own.
                for (int c = 0; c < mainCount; ++c)
                    row << (c < book.keyColumns ? lib::CsvField(item.values.at(c), book.mainColumns[c].kind) : QString());
                for (std::size_t c = 0; c < accounts.size(); ++c) row << lib::CsvField(account.at(c), accounts[c].kind);
                csv.AddLine(row);
            }
        }
    }
    return csv.Bytes();
}
