/*
 * Rewrites SQL with :NAME parameters into SQL with ? markers, and lists the names in marker order.
 * ToPositional makes one pass over the text and copies string literals, quoted identifiers and
 * comments unchanged, so a colon inside them is never taken for a parameter. CopyQuoted handles
 * the quoted runs for it.
 */
#include "sql/NamedParameters.h"

#include <cctype>

namespace sql {
namespace {

// The cast matters: std::isalnum is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Copies a quoted run starting at text[i] (the opening quote) and returns the
// index after it; a doubled quote inside stays part of the run.
std::size_t CopyQuoted(std::string_view text, std::size_t i, std::string& out) {
    const char quote = text[i];
    out += quote;
    ++i;
    while (i < text.size()) {
        out += text[i];
        if (text[i] == quote) {
            // In 'it''s' the two middle quotes are copied as a pair and the run goes on; the last
            // quote ends it.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unterminated quote takes the rest of the text, so the caller's loop simply ends.
    return i;
}

}  // namespace

PositionalStatement ToPositional(std::string_view text) {
    PositionalStatement result;
    result.text.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            i = CopyQuoted(text, i, result.text);
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            // The copy stops before the newline, which the next round copies as an ordinary
            // character.
            const std::size_t end = text.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            result.text.append(text.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
            result.text.append(text.substr(i, stop - i));
            i = stop;
        } else if (c == ':' && i + 1 < text.size() && IsNameChar(text[i + 1]) &&
                   (i == 0 || !IsNameChar(text[i - 1]))) {
            // A repeated name is listed again for each marker: "A = :id OR B = :id" gives "A = ?
            // OR B = ?" with ID, ID. Names are upper-cased, so lookups must use upper case.
            std::size_t end = i + 1;
            while (end < text.size() && IsNameChar(text[end])) ++end;
            std::string name(text.substr(i + 1, end - i - 1));
            for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            result.names.push_back(std::move(name));
            result.text += '?';
            i = end;
        } else {
            result.text += c;
            ++i;
        }
    }
    return result;
}

}  // namespace sql
