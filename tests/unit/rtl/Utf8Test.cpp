#include <gtest/gtest.h>

#include "rtl/Utf8.h"

namespace {

TEST(Utf8, ValidAndInvalidTexts) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"Operador ou senha inválidos.", true},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", true},        // euro sign, an emoji
        {"\xc3", false},                                // cut after the lead byte
        {"a\xa9", false},                               // stray continuation byte
        {"\xc0\xaf", false},                            // overlong '/'
        {"\xe0\x80\xaf", false},                        // overlong, three bytes
        {"\xed\xa0\x80", false},                        // a surrogate
        {"\xf4\x90\x80\x80", false},                    // beyond U+10FFFF
        {"\xff", false},
        {std::string("a\0b", 3), true},                 // NUL is a character; logs escape it
        // Faults past a run of ASCII, where whole words are checked at once.
        {"Renegociação de contas a receber", true},
        {"Renegociacao de contas\xc3", false},           // cut at the very end
        {"Renegociacao de \xc3" "Acontas", false},        // lead byte, then no continuation
        {"Renegociacao de contas a receber\xa9", false},  // stray continuation after 32 ASCII bytes
        {"Renegociacao de contas a \xc1\xa9", false},     // overlong two-byte form
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(rtl::IsValidUtf8(text), valid) << text;
}

TEST(Utf8, CutKeepsWholeCharacters) {
    const std::string s = "ação";  // a, c-cedilla (2), a-tilde (2), o
    EXPECT_EQ(rtl::CutUtf8(s, 100), s);
    EXPECT_EQ(rtl::CutUtf8(s, 2), "a");  // would split the c-cedilla
    EXPECT_EQ(rtl::CutUtf8(s, 3), "aç");
    EXPECT_EQ(rtl::CutUtf8(s, 4), "aç");
    EXPECT_EQ(rtl::CutUtf8(s, 0), "");
    const std::string emoji(64 - 2, 'x');
    const std::string name = emoji + "\xf0\x9f\x98\x80";  // 4-byte character across byte 64
    EXPECT_EQ(rtl::CutUtf8(name, 64), emoji);
    EXPECT_TRUE(rtl::IsValidUtf8(rtl::CutUtf8(name, 64)));
}

TEST(Utf8, LogEscapingLeavesOneHarmlessLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"admin", "admin"},
        {"joão", "joão"},
        {"x\n2026-12-18T00:00:00.000Z INFO login de admin", "x\\n2026-12-18T00:00:00.000Z INFO login de admin"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("\0\x1b[2J\x7f", 6), "\\x00\\x1b[2J\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"\xc2\x85next", "\\u0085next"},  // NEL
        {"bad\xff\xc3", "bad\\xff\\xc3"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(rtl::EscapeForLog(in), want);
}

}  // namespace
