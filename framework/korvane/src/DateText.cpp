/*
 * Converts between the text of a date field and a date value. ReadDateText first separates an
 * untouched field from a filled one, then checks the layout, the digits and finally the calendar,
 * so a half-typed date is Invalid and not Empty.
 */
#include "korvane/DateText.h"

namespace korvane {
namespace {
bool IsUnfilled(QChar c) { return c == u' ' || c == u'_'; }

// Digits of a fixed-width part, or -1 when a position is not a digit.
int Digits(const QString& text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}
}  // namespace

DateTextReading ReadDateText(const QString& text) {
    const QString trimmed = text.trimmed();
    bool anyFilled = false;
    for (QChar c : trimmed)
        if (!IsUnfilled(c) && c != u'/') anyFilled = true;
    if (!anyFilled) return {};

    DateTextReading invalid{DateTextState::Invalid, {}};
    if (trimmed.size() != 10 || trimmed[2] != u'/' || trimmed[5] != u'/') return invalid;
    const int day = Digits(trimmed, 0, 2);
    const int month = Digits(trimmed, 3, 2);
    const int year = Digits(trimmed, 6, 4);
    // An unfilled position gives -1, so "1_/02/2024" stops here, as does year 0000. Whether the
    // day exists in that month is left to TryFromDate.
    if (day < 0 || month < 0 || year < 1) return invalid;
    const auto date = rtl::TDateTime::TryFromDate(year, month, day);
    if (!date) return invalid;
    return {DateTextState::Valid, *date};
}

QString DateToText(rtl::TDateTime date) {
    const rtl::CalendarDate d = date.ToDate();
    return QStringLiteral("%1/%2/%3")
        .arg(d.day, 2, 10, QChar(u'0'))
        .arg(d.month, 2, 10, QChar(u'0'))
        .arg(d.year, 4, 10, QChar(u'0'));
}

// Day 1 gives 7 % 7 = 0, Sunday. The remainder is negative for early dates: day -7 gives -1, and
// adding 7 makes it 6, Saturday.
int DayOfWeekIndex(rtl::TDateTime date) {
    // Day 0, 30/12/1899, was a Saturday.
    const auto index = (date.DayNumber() + 6) % 7;
    return static_cast<int>(index < 0 ? index + 7 : index);
}

}  // namespace korvane
