#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// An ordered list of text lines with name=value access, as the option sets
// of the filter dialogs use it. Setting a value to the empty text removes the
// entry, so an empty value is never stored.
class TStringList {
public:
    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t i) const { return lines_.at(i); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }

    // Value of the first entry named `name` (names compare without case), or
    // the empty text when there is none.
    std::string Value(std::string_view name) const;
    std::optional<std::size_t> IndexOfName(std::string_view name) const;
    // Replaces the first entry named `name`, appends when there is none, and
    // removes it when `value` is empty.
    void SetValue(std::string_view name, std::string_view value);

    // All lines joined by "\n", and back.
    std::string Text() const;
    void SetText(std::string_view text);

    bool operator==(const TStringList&) const = default;

private:
    std::vector<std::string> lines_;
};

}  // namespace rtl
