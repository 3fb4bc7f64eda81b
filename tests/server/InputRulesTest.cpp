// What the server accepts as a client list and a period.
#include <gtest/gtest.h>

#include <cmath>

#include "ClientList.h"
#include "Failures.h"
#include "Period.h"

namespace {

using Codes = std::vector<std::string>;

TEST(ClientList, CodesAreTrimmedDeduplicatedAndEmptyItemsDropped) {
    struct Case {
        std::string text;
        Codes want;
    };
    const Case cases[] = {
        {"", {}},
        {" ; ;", {}},
        {"000123", {"000123"}},
        {" 000123 ;000456;;\t000789\t", {"000123", "000456", "000789"}},
        {"000123;000123;000456", {"000123", "000456"}},
        {"123456789012345678901", {"123456789012345678901"}},  // 21 characters: the longest code
        {"' OR 1=1 --", {"' OR 1=1 --"}},                       // only ever bound, so just a code
    };
    for (const auto& c : cases) EXPECT_EQ(srv::ParseClientList(c.text, 1000), c.want) << c.text;
}

TEST(ClientList, BadItemsAndTooManyCodesFailClearly) {
    const std::pair<std::string, const char*> cases[] = {
        {"1234567890123456789012", "21 caracteres"},
        {"000123;00\n0456", "controle"},
        {"000123;\x7f", "controle"},
    };
    for (const auto& [text, fragment] : cases) {
        try {
            srv::ParseClientList(text, 1000);
            ADD_FAILURE() << "aceito: " << text;
        } catch (const srv::WorkFailure& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(srv::ParseClientList("1;2;3", 3).size(), 3u);
    EXPECT_THROW(srv::ParseClientList("1;2;3;4", 3), srv::WorkFailure);
    EXPECT_EQ(srv::ParseClientList("1;1;1;1;2", 2).size(), 2u) << "duplicates do not count";
}

TEST(Period, WholeDaysInclusiveAndDayZeroOpen) {
    const auto d = [](int y, int m, int day) { return rtl::TDateTime::FromDate(y, m, day); };
    srv::Period p = srv::MakePeriod(d(2026, 12, 1), d(2026, 12, 18));
    EXPECT_EQ(p.from, d(2026, 12, 1));
    EXPECT_EQ(p.dayAfterTo, d(2026, 12, 19));

    // A time of day in a bound does not cut the day.
    p = srv::MakePeriod(rtl::TDateTime(d(2026, 12, 1).Value() + 0.75), rtl::TDateTime(d(2026, 12, 18).Value() + 0.25));
    EXPECT_EQ(p.from, d(2026, 12, 1));
    EXPECT_EQ(p.dayAfterTo, d(2026, 12, 19));

    p = srv::MakePeriod(rtl::TDateTime(0.0), rtl::TDateTime(0.0));
    EXPECT_LT(p.from, d(1900, 1, 1));
    EXPECT_GT(p.dayAfterTo, d(9000, 1, 1));

    EXPECT_TRUE(srv::MakePeriod(d(2026, 12, 18), d(2026, 12, 1)).Empty());
    EXPECT_FALSE(srv::MakePeriod(d(2026, 12, 18), d(2026, 12, 18)).Empty());
    EXPECT_THROW(srv::MakePeriod(rtl::TDateTime(std::nan("")), rtl::TDateTime(0.0)), srv::WorkFailure);
    EXPECT_THROW(srv::MakePeriod(rtl::TDateTime(0.0), rtl::TDateTime(1e12)), srv::WorkFailure);

    // The last day the engines store is a valid end at any time of day, and
    // its rows up to the last millisecond are inside the period.
    for (double timeOfDay : {0.0, 0.5, 0.999}) {
        SCOPED_TRACE(timeOfDay);
        p = srv::MakePeriod(d(2026, 1, 1), rtl::TDateTime(d(9999, 12, 31).Value() + timeOfDay));
        EXPECT_EQ(p.dayAfterTo.DateOnly(), d(9999, 12, 31));
        EXPECT_EQ(p.dayAfterTo.MillisecondsOfDay(), 86'400'000 - 1);
    }
    EXPECT_THROW(srv::MakePeriod(rtl::TDateTime(0.0), rtl::TDateTime(d(9999, 12, 31).Value() + 1.0)),
                 srv::WorkFailure);
}

}  // namespace
