// Dates as SQLite stores them, read back.
#include <gtest/gtest.h>

#include "sql/Values.h"

namespace {

using rtl::TDateTime;

TEST(IsoDateTime, ReadsEveryStoredFormAndRefusesTheRest) {
    // An empty want means that the text must be refused.
    struct Case {
        const char* text;
        std::optional<TDateTime> want;
    };
    // Texts of one day come in a row, as rows read in date order do, with
    // other days and bad texts between them.
    for (const Case& c : {
             // The time may be absent or stop at the minutes, and a space or a T may precede it.
             // The fraction is decimal, so .5 is 500 milliseconds, not 5. February 29 is read for
             // 2024 and refused for 2023, which is no leap year.
             Case{"2026-12-18", TDateTime::FromDate(2026, 12, 18)},
             Case{"2026-12-18 09:30:15", TDateTime::FromDateTime(2026, 12, 18, 9, 30, 15)},
             Case{"2026-12-18T23:59:59.5", TDateTime::FromDateTime(2026, 12, 18, 23, 59, 59, 500)},
             Case{"2026-12-18 07:05", TDateTime::FromDateTime(2026, 12, 18, 7, 5, 0)},
             Case{"2026-12-18 24:00:00", std::nullopt},
             Case{"2026-12-18 10:00:00x", std::nullopt},
             Case{"2026-12-18 10:00:00.", std::nullopt},
             Case{"2026-12-18 -1:00:00", std::nullopt},  // a sign is not a digit
             Case{"2026-12-18 10:-5:00", std::nullopt},
             Case{"2026-12-18 10:05:+1", std::nullopt},
             Case{"2026-12-18 1a:00:00", std::nullopt},
             Case{"2026-12-19 00:00:01", TDateTime::FromDateTime(2026, 12, 19, 0, 0, 1)},
             Case{"2024-02-29 12:00:00", TDateTime::FromDateTime(2024, 2, 29, 12, 0, 0)},
             Case{"2023-02-29 12:00:00", std::nullopt},
             Case{"2026-12-18 09:30:16", TDateTime::FromDateTime(2026, 12, 18, 9, 30, 16)},
             Case{"2026/12/18", std::nullopt},
             Case{"2026-12-1", std::nullopt},
             Case{"", std::nullopt},
         }) {
        const auto got = sql::ParseIsoDateTime(c.text);
        // Stops at the first disagreement, so the value of an empty optional is not read below.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->Value(), c.want->Value()) << c.text;
        }
    }
}

// A second is 1/86400 of a day, which has no exact binary form. Cutting the time short instead of
// rounding it could turn 15:33:15 into 15:33:14, hence the two neighbouring seconds and the exact
// comparison.
TEST(IsoDateTime, WrittenTextReadsBackToTheSameInstant) {
    for (const TDateTime t : {TDateTime::FromDate(1999, 1, 4), TDateTime::FromDateTime(2026, 12, 18, 15, 33, 14),
                              TDateTime::FromDateTime(2026, 12, 18, 15, 33, 15), TDateTime::FromDateTime(2000, 2, 29, 0, 0, 1)})
        EXPECT_EQ(sql::ParseIsoDateTime(sql::ToIsoText(t))->Value(), t.Value()) << sql::ToIsoText(t);
}

}  // namespace
