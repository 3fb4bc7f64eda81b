/*
 * Checks, cuts and escapes UTF-8 text by its lead and continuation bytes. CharLength is the strict
 * judge of one character: the validator falls back on it after quicker paths for two-byte
 * characters and ASCII runs, and the log escaper uses it to tell characters from stray bytes.
 * CutUtf8 looks at continuation bits alone, so its result is only as valid as its input.
 */
#include "rtl/Utf8.h"

#include <cstdint>

namespace rtl {
namespace {

// Length of the well-formed character starting at text[i], or 0.
std::size_t CharLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0, min = 0;
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07, min = 0x10000;
    else return 0;
    // Must come before the loop, which reads up to text[i + n - 1].
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // `min` catches overlong forms: C0 AF decodes to 0x2F, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

// Needs i < text.size(), since the first byte is read before any test for the end.
bool detail::IsValidUtf8After(std::string_view text, std::size_t i) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin + i;
    for (;;) {
        // Characters that are not ASCII come in runs ("ção"): take the run
        // before looking for ASCII again.
        do {
            const unsigned b = *p;
            if (b >= 0xC2 && b <= 0xDF) {  // two bytes (Latin accents) without the general check
                if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
                p += 2;
            } else {
                const std::size_t n = CharLength(text, static_cast<std::size_t>(p - begin));
                if (n == 0) return false;
                p += n;
            }
        } while (p != end && *p >= 0x80);
        if (p == end) return true;
        const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
        p += AsciiPrefixLength(rest);
        if (p == end) return true;
    }
}


std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte dropped. With "ção" (C3 A7 C3 A3 6F) and maxBytes 3, text[3] is
    // the continuation A3, so `end` steps back to 2 and "ç" remains.
    std::size_t end = maxBytes;
    // Back over continuation bytes to the start of the character cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string EscapeForLog(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\\') {
            out += "\\\\";
            ++i;
        } else if (b == '\n' || b == '\r' || b == '\t') {
            out += '\\';
            out += b == '\n' ? 'n' : b == '\r' ? 'r' : 't';
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (const std::size_t n = CharLength(text, i); n == 0) {
            // Skips one byte, not the length its lead announced, so a good character after a
            // broken one survives: C3 41 gives \xc3A.
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // C1 controls (U+0080..U+009F): NEL among them ends a line for some readers.
            const unsigned char c = static_cast<unsigned char>(text[i + 1]);
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            i += 2;
        } else {
            // Copied whole: CharLength has already checked all n bytes.
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace rtl
