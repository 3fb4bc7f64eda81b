#pragma once
#include <string>
#include <vector>

// Column lists as the generated DDL spells them.
namespace sql::sqllists {

// "P.A, P.B" for prefix "P." and names A, B.
inline std::string Listed(const std::string& prefix, const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + prefix + n;
    return text;
}

// "A, B".
inline std::string Joined(const std::vector<std::string>& names) { return Listed("", names); }

// "L.A op R.X glue L.B op R.Y": the names side by side.
inline std::string Paired(const std::string& left, const std::vector<std::string>& leftNames, const std::string& op,
                          const std::string& right, const std::vector<std::string>& rightNames,
                          const std::string& glue) {
    std::string text;
    for (std::size_t i = 0; i < leftNames.size() && i < rightNames.size(); ++i)
        text += (i ? glue : "") + left + leftNames[i] + op + right + rightNames[i];
    return text;
}

// `text` with every "ROW." read as `row` ("NEW.", "OLD.", a table's name and a dot).
inline std::string RowAs(std::string text, const std::string& row) {
    static const std::string kRow = "ROW.";
    for (std::size_t at = text.find(kRow); at != std::string::npos; at = text.find(kRow, at + row.size()))
        text.replace(at, kRow.size(), row);
    return text;
}

inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace sql::sqllists
