/*
 * Tests date values stored as a number of days from 30 December 1899, with the time of day as the
 * fraction. They cover conversion in both directions, text output, impossible dates and the
 * current date.
 */
#include <gtest/gtest.h>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

using rtl::TDateTime;

TEST(DateTime, KnownDayCounts) {
    struct Case { int y, m, d; double days; };
    // 1 March 1900 is 61 because 1 January is 2 and 31 + 28 days follow: 1900 was no leap year.
    // The -1 case covers days before the origin.
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
        {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2026, 12, 18, 46374}, {1899, 12, 29, -1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TDateTime::FromDate(c.y, c.m, c.d).Value(), c.days) << c.y << "-" << c.m << "-" << c.d;
        const auto back = TDateTime(c.days).ToDate();
        EXPECT_EQ(back, (rtl::CalendarDate{c.y, c.m, c.d}));
    }
}

TEST(DateTime, RoundTripsEveryDayOverFourCenturies) {
    // These 146501 days exceed the 146097 of a full Gregorian leap-year cycle.
    for (std::int64_t day = -36500; day <= 110000; ++day) {
        const auto c = TDateTime(static_cast<double>(day)).ToDate();
        ASSERT_EQ(TDateTime::FromDate(c.year, c.month, c.day).DayNumber(), day);
    }
}

TEST(DateTime, FractionIsTimeOfDay) {
    const auto t = TDateTime::FromDateTime(2024, 2, 29, 18, 0, 0);
    // 18 of 24 hours is 0.75 of a day.
    EXPECT_DOUBLE_EQ(t.Value() - t.DateOnly().Value(), 0.75);
    EXPECT_EQ(t.MillisecondsOfDay(), 18 * 3600 * 1000);
    EXPECT_EQ(t.ToString(), "29/02/2024 18:00:00");
    EXPECT_EQ(t.DateOnly().ToString(), "29/02/2024");
}

TEST(DateTime, RejectsInvalidDates) {
    // TryFromDate reports a bad date through a false result, FromDate by throwing.
    EXPECT_FALSE(TDateTime::TryFromDate(2023, 2, 29));
    EXPECT_FALSE(TDateTime::TryFromDate(2024, 13, 1));
    EXPECT_FALSE(TDateTime::TryFromDate(2024, 4, 31));
    EXPECT_THROW(TDateTime::FromDate(1900, 2, 29), rtl::Exception);
    EXPECT_TRUE(TDateTime::TryFromDate(2000, 2, 29));
}

TEST(DateTime, TodayHasNoTime) {
    const auto today = rtl::Date();
    EXPECT_EQ(today.MillisecondsOfDay(), 0);
    EXPECT_LE(today, rtl::Now());
    EXPECT_LT(rtl::Now().Value() - today.Value(), 1.0);
}
