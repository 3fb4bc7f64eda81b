#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtl {

// How many bytes `text` starts with that are ASCII. Sixteen bytes at a time,
// the last few with loads that overlap and never pass the end. Inline, since
// texts from the network are checked one by one and most are short ASCII.
[[gnu::always_inline]] inline std::size_t AsciiPrefixLength(std::string_view text) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    // Loads of a fixed size are one instruction each.
    const auto load8 = [](const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w & 0x8080808080808080ull;
    };
    const auto load4 = [](const unsigned char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w & 0x80808080u;
    };
    // Offset of the first byte whose high bit is among `high` (not 0).
    const auto first = [](auto high) {
        if constexpr (std::endian::native == std::endian::little)
            return static_cast<std::size_t>(std::countr_zero(high)) / 8;
        else
            return static_cast<std::size_t>(std::countl_zero(high)) / 8;
    };
    const auto* p = begin;
    while (end - p >= 16) {
        const std::uint64_t a = load8(p), b = load8(p + 8);
        if ((a | b) != 0) return static_cast<std::size_t>(p - begin) + (a != 0 ? first(a) : 8 + first(b));
        p += 16;
    }
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left >= 8) {
        if (const std::uint64_t a = load8(p)) return static_cast<std::size_t>(p - begin) + first(a);
        if (const std::uint64_t b = load8(end - 8)) return text.size() - 8 + first(b);
    } else if (left >= 4) {
        if (const std::uint32_t a = load4(p)) return static_cast<std::size_t>(p - begin) + first(a);
        if (const std::uint32_t b = load4(end - 4)) return text.size() - 4 + first(b);
    } else {
        for (; p != end; ++p)
            if (*p >= 0x80) return static_cast<std::size_t>(p - begin);
    }
    return text.size();
}

namespace detail {
// The check from text[i], a character boundary (the first byte that is not
// ASCII, after the ASCII prefix), byte by byte.
bool IsValidUtf8After(std::string_view text, std::size_t i);

#if defined(__SSE2__)
// Inline, as the rest: a decoder checks every text of a packet. Of sixteen
// bytes: those with the high bit (first, since most texts have none), and
// then the continuation bytes (10xxxxxx), the leads of two bytes
// (110xxxxx), and C0/C1 (overlong).
[[gnu::always_inline]] inline __m128i LoadUtf8Block(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::always_inline]] inline unsigned HighBytes(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
struct Utf8Block {
    unsigned cont, lead, overlong;
};
[[gnu::always_inline]] inline Utf8Block ReadUtf8Block(__m128i v) {
    const auto mask = [&](int keep, int is) {
        const __m128i k = _mm_set1_epi8(static_cast<char>(keep)), x = _mm_set1_epi8(static_cast<char>(is));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, k), x)));
    };
    return {mask(0xC0, 0x80), mask(0xE0, 0xC0), mask(0xFE, 0xC0)};
}

// [begin, end), sixteen bytes at a time, for texts of ASCII and two-byte
// characters (Portuguese): each continuation byte right after a lead C2-DF
// (`carry` takes a lead across blocks), no lead without one, and the last
// bytes read as the sixteen that end the text. Anything past 0x7F else (the
// leads of longer characters, C0, C1) sends the text to the byte-by-byte
// check. At least sixteen bytes, or sixteen readable from `begin`.
[[gnu::always_inline]] inline bool Utf8Blocks(const unsigned char* begin, const unsigned char* end) {
    const std::size_t n = static_cast<std::size_t>(end - begin);
    if (n < 16) {
        // One block read past the text, the bytes after it left out.
        const unsigned in = (1u << n) - 1;
        const __m128i v = LoadUtf8Block(begin);
        const unsigned high = HighBytes(v) & in;
        if (high == 0) return true;
        const Utf8Block b = ReadUtf8Block(v);
        const unsigned cont = b.cont & in, lead = b.lead & in;
        if ((high & ~(cont | lead)) != 0 || (b.overlong & in) != 0)
            return IsValidUtf8After(std::string_view(reinterpret_cast<const char*>(begin), n), 0);
        return cont == ((lead << 1) & in) && (lead >> (n - 1)) == 0;
    }
    unsigned carry = 0, bad = 0, other = 0;
    const unsigned char* p = begin;
    const auto take = [&](__m128i v, unsigned high) {
        const Utf8Block b = ReadUtf8Block(v);
        other |= (high & ~(b.cont | b.lead)) | b.overlong;
        bad |= b.cont ^ (((b.lead << 1) | carry) & 0xFFFFu);
        carry = b.lead >> 15;
    };
    for (; end - p >= 16; p += 16) {
        const __m128i v = LoadUtf8Block(p);
        const unsigned high = HighBytes(v);
        if (high != 0 || carry != 0) take(v, high);
    }
    if (p != end) {
        // Every byte before `p` was read: the one before these sixteen tells
        // whether the first continues a character.
        const unsigned char* const last = end - 16;
        const __m128i v = LoadUtf8Block(last);
        carry = last > begin && (last[-1] & 0xE0) == 0xC0 ? 1 : 0;
        take(v, HighBytes(v));
    }
    if (other != 0) return IsValidUtf8After(std::string_view(reinterpret_cast<const char*>(begin), n), 0);
    return (bad | carry) == 0;  // a lead at the very end is cut
}
#endif
}  // namespace detail

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
[[gnu::always_inline]] inline bool IsValidUtf8(std::string_view text) {
#if defined(__SSE2__)
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() >= 16) return detail::Utf8Blocks(begin, begin + text.size());
#endif
    const std::size_t ascii = AsciiPrefixLength(text);
    return ascii == text.size() || detail::IsValidUtf8After(text, ascii);
}

// The same for a text inside a larger block whose bytes may be read up to
// `readable` (a packet being decoded): a short text is then read whole at once.
[[gnu::always_inline]] inline bool IsValidUtf8Within(std::string_view text, const char* readable) {
#if defined(__SSE2__)
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    if (text.size() >= 16 || readable - text.data() >= 16)
        return detail::Utf8Blocks(begin, begin + text.size());
#else
    (void)readable;
#endif
    return IsValidUtf8(text);
}

// At most `maxBytes` of `text`, cut before a character that would not fit
// whole, so a valid text stays valid.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// `text` for one log line: control characters (C0, DEL, C1) as \n, \t, \r or
// \xNN / \u00NN, bytes that are not UTF-8 as \xNN, and the backslash doubled,
// so a value from outside can neither break nor forge a line.
std::string EscapeForLog(std::string_view text);

}  // namespace rtl
