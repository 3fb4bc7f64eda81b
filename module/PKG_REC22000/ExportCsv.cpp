/*
 * Lays an export book out as one flat CSV table in which main rows and account rows share the same
 * columns. Each item gives its main row, then its replaced accounts, then its generated ones, so
 * the order of lines shows what belongs together. Cells are converted by column kind, and only
 * texts go through quoting. The whole table is built in memory and returned as bytes; writing them
 * is the caller's work.
 */
#include "ExportCsv.h"

#include <QLocale>
#include <QStringList>

#include "rtl/DateTime.h"

namespace {

const QLocale& Brazilian() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString Quoted(QString text) {
    // A text a spreadsheet would take for a formula stays a text.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) text.prepend(QLatin1Char('\''));
    // Inner quotes are doubled before the outer ones are added: a;"b" becomes "a;""b""". Edge
    // spaces are quoted too, so that a reader does not trim them.
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

// Amounts skip Quoted, so a negative one gets no apostrophe and stays a number: -1234.5 gives
// -1234,50.
QString Cell(const QVariant& value, TExportKind kind) {
    if (value.isNull()) return {};
    switch (kind) {
        case TExportKind::Amount: {
            // A copy, because the shared locale is const and the option must change on an object
            // of its own.
            QLocale locale = Brazilian();
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(value.toDouble(), 'f', 2);
        }
        case TExportKind::Date:
        case TExportKind::DateTime: {
            const rtl::TDateTime at(value.toDouble());
            return QString::fromStdString(kind == TExportKind::Date ? at.DateOnly().ToString() : at.ToString());
        }
        case TExportKind::Text: return Quoted(value.toString());
    }
    return {};
}

}  // namespace

QByteArray ExportCsv(const TExportBook& book) {
    const auto& accounts = AccountColumns();
    QStringList header{QStringLiteral("Tipo")};
    for (const auto& c : book.mainColumns) header << Quoted(c.title);
    for (const auto& c : accounts) header << Quoted(c.title);

    QString out;
    out += header.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    const int mainCount = int(book.mainColumns.size());
    for (const TExportItem& item : book.items) {
        QStringList line{Quoted(book.mainKindName)};
        for (int c = 0; c < mainCount; ++c) line << Cell(item.values.at(c), book.mainColumns[c].kind);
        // Empty account cells keep the main row as wide as the header and the account rows.
        for (std::size_t c = 0; c < accounts.size(); ++c) line << QString();
        out += line.join(QLatin1Char(';')) + QStringLiteral("\r\n");
        const std::pair<const char*, const std::vector<TExportValues>*> groups[] = {
            {"Conta substituída", &item.replaced}, {"Conta gerada", &item.generated}};
        for (const auto& [kind, rows] : groups) {
            for (const TExportValues& account : *rows) {
                QStringList row{QString::fromUtf8(kind)};
                // With keyColumns at 2, an account row repeats the first two main values and
                // leaves the other main cells empty, so its own values still fall under the
                // account titles.
                for (int c = 0; c < mainCount; ++c)
                    row << (c < book.keyColumns ? Cell(item.values.at(c), book.mainColumns[c].kind) : QString());
                for (std::size_t c = 0; c < accounts.size(); ++c) row << Cell(account.at(c), accounts[c].kind);
                out += row.join(QLatin1Char(';')) + QStringLiteral("\r\n");
            }
        }
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}
