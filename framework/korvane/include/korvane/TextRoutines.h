#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace korvane {

// True when the text holds nothing but blanks (spaces, tabs, line breaks);
// the empty text counts as blank.
bool EmptyString(std::string_view text);
bool EmptyString(const QString& text);
inline bool EmptyString(const char* text) { return EmptyString(std::string_view(text)); }

// Brings a code to `width` characters: outer blanks are trimmed, then zeros
// are added on the left ("1" -> "01", " 7 " -> "07"). A code already as long
// as `width` or longer comes back trimmed and otherwise unchanged: cutting it
// would silently turn it into another code. Characters other than digits are
// kept as they are ("a" -> "0a"); deciding whether such a code exists is the
// caller's validation. A blank code becomes all zeros.
std::string Ajusta(std::string_view code, int width);
QString Ajusta(const QString& code, int width);
inline std::string Ajusta(const char* code, int width) { return Ajusta(std::string_view(code), width); }

}  // namespace korvane
