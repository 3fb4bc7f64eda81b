/*
 * Checks how amounts become text: FormatAmount follows the default locale, while
 * FormatAmountUngrouped keeps the Brazilian form for files. The fixture makes Brazilian Portuguese
 * the process-wide default before each test and puts the earlier default back afterwards.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "ger/AmountText.h"

namespace {

class AmountTextTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void TearDown() override { QLocale::setDefault(saved_); }
    // A default-constructed QLocale copies the current default, so this holds the one in force
    // before SetUp.
    const QLocale saved_;
};

TEST_F(AmountTextTest, ShownGroupedWithTwoDecimalsAndWrittenUngroupedForFiles) {
    struct Case {
        double value;
        const char* shown;
        const char* ungrouped;
    };
    // 999.999 rounds up into the thousands and gains a group point on screen only: 1.000,00
    // against 1000,00.
    const Case cases[] = {
        {0, "0,00", "0,00"},
        {1234.5, "1.234,50", "1234,50"},
        {-1234.56, "-1.234,56", "-1234,56"},
        {1234567890.12, "1.234.567.890,12", "1234567890,12"},
        {999.999, "1.000,00", "1000,00"},
        {0.1 + 0.2, "0,30", "0,30"},
        {-0.01, "-0,01", "-0,01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ger::FormatAmount(c.value), QString::fromUtf8(c.shown)) << c.value;
        EXPECT_EQ(ger::FormatAmountUngrouped(c.value), QString::fromUtf8(c.ungrouped)) << c.value;
    }
    // The screens round the decimal figure half away from zero and show no
    // minus for what rounds to zero.
    EXPECT_EQ(ger::FormatAmount(1.005), "1,01");
    EXPECT_EQ(ger::FormatAmount(-0.004), "0,00");
}

TEST_F(AmountTextTest, ScreensFollowTheApplicationsLocaleFilesStayBrazilian) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ger::FormatAmount(1234.5), "1,234.50");
    EXPECT_EQ(ger::FormatAmountUngrouped(1234.5), "1234,50");
}

}  // namespace
