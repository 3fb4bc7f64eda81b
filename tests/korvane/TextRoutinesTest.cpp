/*
 * Checks the small text helpers through tables of cases, running each case once as a UTF-8 C
 * string and once as a QString so that both overloads agree. A last test checks that the module
 * has registered its name.
 */
#include <gtest/gtest.h>

#include "korvane/TextRoutines.h"

namespace {

TEST(EmptyString, BlanksOnly) {
    struct Case {
        const char* text;
        bool empty;
    };
    const Case cases[] = {
        {"", true}, {" ", true}, {"  \t\n ", true}, {"0", false}, {" 1 ", false}, {"a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::EmptyString(c.text), c.empty) << '"' << c.text << '"';
        EXPECT_EQ(korvane::EmptyString(QString::fromUtf8(c.text)), c.empty) << '"' << c.text << '"';
    }
}

// The code is trimmed before it is padded, and a longer one is never cut: "123" at width 2 stays
// whole. Width counts characters and not bytes, so the two-byte "ç" still gets one zero.
TEST(Ajusta, PadsTrimmedCodeWithZeros) {
    struct Case {
        const char* code;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {"1", 2, "01"},     {"01", 2, "01"},  {" 7 ", 2, "07"},  {"", 2, "00"},
        {"  ", 2, "00"},    {"123", 2, "123"}, {" 123 ", 2, "123"}, {"a", 2, "0a"},
        {"12", 6, "000012"}, {"5", 0, "5"},    {"ç", 2, "0ç"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::Ajusta(c.code, c.width), c.expected) << c.code << " / " << c.width;
        EXPECT_EQ(korvane::Ajusta(QString::fromUtf8(c.code), c.width), QString::fromUtf8(c.expected))
            << c.code << " / " << c.width;
    }
}

}  // namespace

#include "rtl/ModuleRegistry.h"

namespace {

// The loader refuses a screen module whose required "_korvane" is missing.
TEST(KorvaneModule, RegistersItselfOnLoad) {
    EXPECT_TRUE(rtl::IsModuleRegistered("_korvane"));
}

}  // namespace
