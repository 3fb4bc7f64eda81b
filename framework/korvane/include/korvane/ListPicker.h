#pragma once
#include <QString>
#include <string>

namespace db {
class TDataSource;
}

namespace korvane {

// Separates the keys in a picked list: "000123;000456".
inline constexpr char kListSeparator = ';';

// Lets the user pick several rows of `source`'s data set in a list-picking
// window titled `title`, listing the set's visible fields. The rows whose
// `keyField` value is in `list` start ticked. On confirmation `list` becomes
// the picked rows' keys, in the set's order, joined by ";" (the empty text
// when none is ticked) and the function returns true; on cancel `list` is
// left unchanged and it returns false.
// `keepUnlisted`: true keeps keys of `list` that no row of the set has (the
// set may be filtered), appended after the picked ones; false drops them.
// Raises rtl::Exception when the source has no open data set or the key field
// does not exist.
bool PesquisaLista(db::TDataSource* source, const std::string& keyField, const QString& title,
                   bool keepUnlisted, std::string& list);

}  // namespace korvane
