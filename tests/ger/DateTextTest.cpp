/*
 * Checks the day/month/year text of a date number and the longer form with hours, minutes and
 * seconds, which drops the time at midnight. One table drives both functions; the number 0 is the
 * day 30/12/1899.
 */
#include <gtest/gtest.h>

#include "ger/DateText.h"
#include "rtl/DateTime.h"

namespace {

TEST(DateText, DayAndInstantAsTheScreensWriteThem) {
    struct Case {
        rtl::TDateTime at;
        const char* date;
        const char* dateTime;
    };
    const Case cases[] = {
        {rtl::TDateTime::FromDate(2026, 6, 1), "01/06/2026", "01/06/2026"},  // midnight: no time
        {rtl::TDateTime::FromDateTime(2024, 3, 5, 13, 30, 7), "05/03/2024", "05/03/2024 13:30:07"},
        {rtl::TDateTime::FromDateTime(1999, 12, 31, 23, 59, 59), "31/12/1999", "31/12/1999 23:59:59"},
        {rtl::TDateTime(0), "30/12/1899", "30/12/1899"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ger::FormatDate(c.at.Value()), QString::fromUtf8(c.date)) << c.date;
        EXPECT_EQ(ger::FormatDateTime(c.at.Value()), QString::fromUtf8(c.dateTime)) << c.dateTime;
    }
}

}  // namespace
