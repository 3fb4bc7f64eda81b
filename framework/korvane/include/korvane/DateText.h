#pragma once
#include <QString>
#include <optional>

#include "rtl/DateTime.h"

namespace korvane {

// How the text of a date field "dd/mm/yyyy" reads.
enum class DateTextState {
    Empty,    // no digit typed: only blanks, mask placeholders and separators
    Valid,    // a whole calendar date
    Invalid,  // anything else: a partial date, a letter, 31/02, month 13, ...
};

struct DateTextReading {
    DateTextState state = DateTextState::Empty;
    rtl::TDateTime date;  // midnight of the date when Valid, day 0 otherwise
};

// Reads "dd/mm/yyyy" (two-digit day and month, four-digit year 0001..9999).
// Blanks and the mask's placeholder "_" count as unfilled positions.
DateTextReading ReadDateText(const QString& text);

// "dd/mm/yyyy" of the date's day.
QString DateToText(rtl::TDateTime date);

// 0 = Sunday .. 6 = Saturday.
int DayOfWeekIndex(rtl::TDateTime date);

}  // namespace korvane
