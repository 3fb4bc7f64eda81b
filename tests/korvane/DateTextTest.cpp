/*
 * Checks how date texts are read and written and how a date maps to its weekday. A text that is
 * empty or invalid comes back with day zero, which is itself the real date 30/12/1899, so callers
 * must look at the state before using the date.
 */
#include <gtest/gtest.h>

#include "korvane/DateText.h"

namespace {
using korvane::DateTextState;

TEST(DateText, ReadsTheFieldText) {
    struct Case {
        const char* text;
        DateTextState state;
        int y, m, d;
    };
    // A valid text needs two digits for day and month and four for the year; blanks around it are
    // ignored. Only blanks, underscores and separators count as empty, but "12/__/2024" is invalid
    // because part of it is filled. 29/02/2023 fails since 2023 is no leap year.
    const Case cases[] = {
        {"29/02/2024", DateTextState::Valid, 2024, 2, 29},
        {"01/01/0001", DateTextState::Valid, 1, 1, 1},
        {" 31/12/9999 ", DateTextState::Valid, 9999, 12, 31},
        {"", DateTextState::Empty, 0, 0, 0},
        {"  /  /    ", DateTextState::Empty, 0, 0, 0},
        {"__/__/____", DateTextState::Empty, 0, 0, 0},
        {"//", DateTextState::Empty, 0, 0, 0},
        {"31/02/2024", DateTextState::Invalid, 0, 0, 0},
        {"29/02/2023", DateTextState::Invalid, 0, 0, 0},
        {"12/ab/2024", DateTextState::Invalid, 0, 0, 0},
        {"12/13/2024", DateTextState::Invalid, 0, 0, 0},
        {"00/01/2024", DateTextState::Invalid, 0, 0, 0},
        {"01/01/0000", DateTextState::Invalid, 0, 0, 0},
        {"1/1/2024", DateTextState::Invalid, 0, 0, 0},
        {"12/__/2024", DateTextState::Invalid, 0, 0, 0},
        {"12/03/24", DateTextState::Invalid, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = korvane::ReadDateText(QString::fromUtf8(c.text));
        EXPECT_EQ(r.state, c.state) << c.text;
        if (c.state == DateTextState::Valid) {
            EXPECT_EQ(r.date, rtl::TDateTime::FromDate(c.y, c.m, c.d)) << c.text;
        } else {
            EXPECT_EQ(r.date, rtl::TDateTime(0)) << c.text;
        }
    }
}

TEST(DateText, FormatsAndNamesTheDay) {
    EXPECT_EQ(korvane::DateToText(rtl::TDateTime::FromDateTime(2024, 3, 5, 13, 30, 0)), "05/03/2024");
    EXPECT_EQ(korvane::DateToText(rtl::TDateTime(0)), "30/12/1899");
    // Sunday first: 30/12/1899 Saturday, 31/12/1899 Sunday, 01/01/2024 Monday,
    // a date before day 0 still counts the right weekday.
    EXPECT_EQ(korvane::DayOfWeekIndex(rtl::TDateTime(0)), 6);
    // 1.75 is day 1 at 18:00; the time is ignored, which leaves Sunday, index 0.
    EXPECT_EQ(korvane::DayOfWeekIndex(rtl::TDateTime(1.75)), 0);
    EXPECT_EQ(korvane::DayOfWeekIndex(rtl::TDateTime::FromDate(2024, 1, 1)), 1);
    // This is day -1, a Friday. The index wraps round and does not turn negative: (-1 + 6) mod 7
    // is 5.
    EXPECT_EQ(korvane::DayOfWeekIndex(rtl::TDateTime::FromDate(1899, 12, 29)), 5);
    const auto d = rtl::TDateTime::FromDate(2026, 12, 18);
    EXPECT_EQ(korvane::ReadDateText(korvane::DateToText(d)).date, d);
}

}  // namespace
