/*
 * Builds CSV text in memory. CsvField formats a cell by its kind, AddLine joins finished fields
 * without quoting them itself, and Bytes encodes everything gathered so far.
 */
#include "lib/CsvWriter.h"

#include "ger/AmountText.h"
#include "ger/DateText.h"

namespace lib {

QString CsvText(QString text) {
    // A text a spreadsheet would take for a formula stays a text.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) text.prepend(QLatin1Char('\''));
    // Quoting comes after the apostrophe, which therefore lands inside the quotes: =1;2 becomes
    // "'=1;2". Inner quotes are doubled, so a"b becomes "a""b".
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

QString CsvField(const QVariant& value, TCellKind kind) {
    if (value.isNull()) return {};
    switch (kind) {
        case TCellKind::Amount: return ger::FormatAmountUngrouped(value.toDouble());
        case TCellKind::Date: return ger::FormatDate(value.toDouble());
        case TCellKind::DateTime: return ger::FormatDateTime(value.toDouble());
        case TCellKind::Text: return CsvText(value.toString());
    }
    return {};
}

void TCsvWriter::AddLine(const QStringList& fields) { text_ += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n"); }

QByteArray TCsvWriter::Bytes() const { return QByteArray("\xEF\xBB\xBF") + text_.toUtf8(); }

}  // namespace lib
