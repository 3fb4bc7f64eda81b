/*
 * Stores options as plain "name=value" lines and searches them in order, so the first of several
 * equal names wins. Value and SetValue both find their line through IndexOfName, while Text and
 * SetText turn the whole list into one string and back. Lines without "=" are kept but match no
 * name.
 */
#include "rtl/StringList.h"

#include <algorithm>
#include <cctype>

namespace rtl {
namespace {
bool SameName(std::string_view line, std::string_view name) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || eq != name.size()) return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
        // tolower is undefined for negative char values, hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}
}  // namespace

std::optional<std::size_t> TStringList::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (SameName(lines_[i], name)) return i;
    return std::nullopt;
}

std::string TStringList::Value(std::string_view name) const {
    const auto i = IndexOfName(name);
    if (!i) return {};
    // The match guarantees "=" at name.size(); later ones belong to the value, so "a=b=c" yields
    // "b=c".
    return lines_[*i].substr(name.size() + 1);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    const auto i = IndexOfName(name);
    if (value.empty()) {
        if (i) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (i)
        lines_[*i] = std::move(line);
    else
        lines_.push_back(std::move(line));
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        out += '\n';
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        // Steps past the newline, so the one Text puts after the last line adds no empty entry:
        // "a\n\nb\n" gives "a", "", "b".
        start = end + 1;
    }
}

}  // namespace rtl
