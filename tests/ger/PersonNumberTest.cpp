/*
 * Checks which edit mask a person type gets and how a number is laid into it. FormatInscricao must
 * give the same text as vcl::FormatMaskText with the mask from PictPess, so plain text and edit
 * boxes agree.
 */
#include <gtest/gtest.h>

#include "ger/PersonNumber.h"
#include "vcl/StdCtrls.h"

namespace {

TEST(PictPess, MaskPerPersonType) {
    struct Case {
        const char* type;
        const char* mask;
    };
    // Letter case and blanks around the type don't matter, but it must be one known letter: "FJ"
    // has no mask, and "É" is two bytes in UTF-8 and must not be mistaken for one.
    const Case cases[] = {
        {"F", "999.999.999-99;0;_"}, {"f", "999.999.999-99;0;_"}, {" F ", "999.999.999-99;0;_"},
        {"J", "99.999.999/9999-99;0;_"}, {"j", "99.999.999/9999-99;0;_"},
        {"", ""}, {"X", ""}, {"FJ", ""}, {"É", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ger::PictPess(c.type), QString::fromUtf8(c.mask)) << c.type;
        EXPECT_EQ(ger::PictPess(QString::fromUtf8(c.type)), QString::fromUtf8(c.mask)) << c.type;
    }
    EXPECT_EQ(ger::PictPess('J'), ger::PictPess("J"));
}

TEST(FormatInscricao, LaysTheNumberIntoItsPersonTypesMask) {
    struct Case {
        const char* type;
        const char* number;
        const char* shown;
    };
    const Case cases[] = {
        {"F", "12345678909", "123.456.789-09"},
        {"J", "11222333000181", "11.222.333/0001-81"},
        {" f ", "12345678909", "123.456.789-09"},
        {"F", "123", "123.___.___-__"},            // what is missing shows as blanks
        {"J", "", "__.___.___/____-__"},
        {"F", "123456789091234", "123.456.789-09"},  // what goes beyond is left out
        {"X", "9988776", "9988776"},                 // a type without a mask shows the raw number
        {"", "52998224725", "52998224725"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.type << "\" " << c.number);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(ger::FormatInscricao(QString::fromUtf8(c.type), QString::fromUtf8(c.number)), shown);
        // The narrow overload takes UTF-8 bytes and has to agree with the QString one above.
        EXPECT_EQ(ger::FormatInscricao(std::string_view(c.type), std::string_view(c.number)), shown);
        // An edit box with the type's mask shows the number the same way.
        EXPECT_EQ(vcl::FormatMaskText(ger::PictPess(c.type), QString::fromUtf8(c.number)), shown);
    }
}

}  // namespace
