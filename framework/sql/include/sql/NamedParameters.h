#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sql {

// A query text with its :NAME placeholders turned into positional '?', and
// the names in the order they appear (a name used twice appears twice).
// Quoted texts, quoted identifiers and comments are left alone.
struct PositionalStatement {
    std::string text;
    std::vector<std::string> names;  // upper case
};

PositionalStatement ToPositional(std::string_view namedText);

}  // namespace sql
