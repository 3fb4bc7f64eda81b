#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rtl {

// How many bytes `text` starts with that are ASCII. Sixteen bytes at a time,
// the last few with loads that overlap and never pass the end. Inline, since
// texts from the network are checked one by one and most are short ASCII.
inline std::size_t AsciiPrefixLength(std::string_view text) noexcept {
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
// The check past the ASCII prefix: text[i] is the first byte that is not ASCII.
bool IsValidUtf8After(std::string_view text, std::size_t i);
}  // namespace detail

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
inline bool IsValidUtf8(std::string_view text) {
    const std::size_t ascii = AsciiPrefixLength(text);
    return ascii == text.size() || detail::IsValidUtf8After(text, ascii);
}

// At most `maxBytes` of `text`, cut before a character that would not fit
// whole, so a valid text stays valid.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// `text` for one log line: control characters (C0, DEL, C1) as \n, \t, \r or
// \xNN / \u00NN, bytes that are not UTF-8 as \xNN, and the backslash doubled,
// so a value from outside can neither break nor forge a line.
std::string EscapeForLog(std::string_view text);

}  // namespace rtl
