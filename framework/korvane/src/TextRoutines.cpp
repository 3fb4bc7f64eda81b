/*
 * Tests text for blankness and left-pads codes with zeros, in one version for UTF-8 bytes and one
 * for QString; padding trims first and never shortens a code.
 */
#include "korvane/TextRoutines.h"

#include <algorithm>

namespace korvane {
namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}
}  // namespace

// Empty text counts as empty too, since all_of is true over no characters.
bool EmptyString(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

bool EmptyString(const QString& text) { return text.trimmed().isEmpty(); }

std::string Ajusta(std::string_view code, int width) {
    const std::string_view trimmed = Trim(code);
    std::string result;
    // Width counts characters, not UTF-8 bytes.
    const auto length = static_cast<int>(std::count_if(
        trimmed.begin(), trimmed.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // "7" at width 3 gets two zeros, giving "007". Testing before subtracting keeps a negative
    // difference from becoming a huge size; longer codes come back trimmed but whole.
    if (width > length) result.assign(static_cast<std::size_t>(width - length), '0');
    result.append(trimmed);
    return result;
}

QString Ajusta(const QString& code, int width) {
    // Pads by characters, not bytes, so accented codes keep their width.
    return code.trimmed().rightJustified(std::max(width, 0), u'0', false);
}

}  // namespace korvane
