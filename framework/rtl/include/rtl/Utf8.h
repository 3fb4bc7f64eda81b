#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// At most `maxBytes` of `text`, cut before a character that would not fit
// whole, so a valid text stays valid.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// `text` for one log line: control characters (C0, DEL, C1) as \n, \t, \r or
// \xNN / \u00NN, bytes that are not UTF-8 as \xNN, and the backslash doubled,
// so a value from outside can neither break nor forge a line.
std::string EscapeForLog(std::string_view text);

}  // namespace rtl
