#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "rtl/Utf8.h"

namespace {

// The well-formed byte sequences, range by range as the standard tables them;
// a second way to the same answer for texts of every shape.
bool ReferenceIsValid(std::string_view text) {
    const auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    for (std::size_t i = 0; i < text.size();) {
        const auto at = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
        };
        const unsigned char b = at(0);
        std::size_t n = 0;
        if (b <= 0x7F) n = 1;
        else if (in(b, 0xC2, 0xDF)) n = in(at(1), 0x80, 0xBF) ? 2 : 0;
        else if (b == 0xE0) n = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF))
            n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if (b == 0xED) n = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if (b == 0xF0)
            n = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        else if (in(b, 0xF1, 0xF3))
            n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        else if (b == 0xF4)
            n = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        i += n;
    }
    return true;
}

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

// The check takes ASCII many bytes at a time and the last bytes with loads
// that overlap: each sequence, good or bad, at every place in texts of every
// length around those steps.
TEST(Utf8, SequencesAnywhereInTextsOfAnyLength) {
    const std::pair<std::string, bool> pieces[] = {
        {"\xc3\xa7", true},  {"\xe2\x82\xac", true}, {"\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF, the last character
        {"\xc3", false},      {"\xa9", false},         {"\xc1\xa9", false},
        {"\xe0\x9f\xbf", false}, {"\xed\xbf\xbf", false}, {"\xf4\x90\x80\x80", false},
        {"\xf0\x9f\x98", false}, {"\xf8\x88\x80\x80\x80", false}, {"\xc3\xa7\xa7", false},
    };
    for (const auto& [piece, valid] : pieces)
        for (std::size_t length = 0; length <= 40; ++length)
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, piece);
                EXPECT_EQ(rtl::IsValidUtf8(text), valid) << "piece of " << piece.size()
                    << " bytes at " << at << " of " << text.size();
            }
}

TEST(Utf8, AgreesWithTheByteRangesOnRandomTexts) {
    // Texts of whole characters with now and then a byte from the edges of
    // the lead and continuation ranges, so that many are valid and the
    // invalid ones are near misses: of characters of every length, and of
    // ASCII and two-byte characters only (Portuguese text, which is taken
    // sixteen bytes at a time), long enough for several such blocks.
    const std::vector<std::string> everyLength{"a", " ", "Z", "\xc3\xa7", "\xc2\x80", "\xdf\xbf",
                                               "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
                                               "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"};
    const std::vector<std::string> twoBytes{"a", " ", "\xc3\xa7", "\xc3\xa3", "\xc2\x80", "\xdf\xbf"};
    const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                   0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    struct Alphabet {
        const std::vector<std::string>& characters;
        std::size_t maxUnits;
    };
    for (const Alphabet& alphabet : {Alphabet{everyLength, 40}, Alphabet{twoBytes, 120}}) {
        std::mt19937 rng(7);
        std::size_t valid = 0, invalid = 0;
        for (int round = 0; round < 100000; ++round) {
            std::string text;
            const std::size_t units = rng() % alphabet.maxUnits;
            const unsigned ascii = 1 + rng() % 8;  // how much of the text is plain ASCII
            for (std::size_t u = 0; u < units; ++u) {
                if (rng() % (2 * alphabet.maxUnits) == 0) text += static_cast<char>(edges[rng() % std::size(edges)]);
                else if (rng() % ascii != 0) text += 'a';
                else text += alphabet.characters[rng() % alphabet.characters.size()];
            }
            const bool want = ReferenceIsValid(text);
            (want ? valid : invalid) += 1;
            ASSERT_EQ(rtl::IsValidUtf8(text), want) << ::testing::PrintToString(text);
            // Inside a larger block whose next bytes are read with it (a
            // packet's): those bytes, here none of them UTF-8, change nothing.
            const std::string block = text + std::string(16, static_cast<char>(edges[rng() % std::size(edges)]));
            ASSERT_EQ(rtl::IsValidUtf8Within(std::string_view(block.data(), text.size()), block.data() + block.size()), want)
                << ::testing::PrintToString(text);
        }
        // Both sides were exercised.
        EXPECT_GT(valid, 10000u);
        EXPECT_GT(invalid, 10000u);
    }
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

// A text ending in an accented letter keeps it whenever it fits: shorter
// than the limit, exactly at it, and cut only when longer. A character of
// two, three or four bytes across the limit goes whole.
TEST(Utf8, CutKeepsAnEndingThatFitsAndDropsOnlyWhatDoesNot) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string kept;
    } cases[] = {
        {"Acordo no café", 20, "Acordo no café"},   // shorter than the limit
        {"Acordo no café", 15, "Acordo no café"},   // exactly the limit (é is 2 bytes)
        {"Acordo no café", 14, "Acordo no caf"},    // é across the limit
        {"Acordo no café", 13, "Acordo no caf"},
        {"café", 0, ""},
        {"é", 1, ""},
        {"é", 2, "é"},
        {"x\xe2\x82\xac", 4, "x\xe2\x82\xac"},          // euro sign, exactly the limit
        {"x\xe2\x82\xac", 3, "x"},                       // cut after two of its three bytes
        {"x\xe2\x82\xac", 2, "x"},
        {"x\xf0\x9f\x98\x80", 5, "x\xf0\x9f\x98\x80"},  // an emoji, exactly the limit
        {"x\xf0\x9f\x98\x80", 4, "x"},
        {"x\xf0\x9f\x98\x80", 2, "x"},
        {"çã", 3, "ç"},                                // two accented letters in a row
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtl::CutUtf8(c.text, c.limit), c.kept) << c.text << " at " << c.limit;

    // Every limit over texts of mixed widths: the longest whole-character
    // prefix that fits, so the next character would not.
    for (const std::string text : {"ação", "Renegociação nº 12 — açúcar \xf0\x9f\x98\x80 café"}) {
        std::vector<std::size_t> starts;  // where each character begins, and the end
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        starts.push_back(text.size());
        for (std::size_t limit = 0; limit <= text.size() + 1; ++limit) {
            const std::string_view cut = rtl::CutUtf8(text, limit);
            const std::size_t want = *std::prev(std::upper_bound(starts.begin(), starts.end(), limit));
            EXPECT_EQ(cut, std::string_view(text).substr(0, want)) << text << " at " << limit;
            EXPECT_TRUE(rtl::IsValidUtf8(cut));
        }
    }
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
