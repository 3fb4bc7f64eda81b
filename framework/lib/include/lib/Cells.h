#pragma once
// The cells of a table written to a file, whatever the file's format.
#include <QString>
#include <QVariant>
#include <vector>

namespace lib {

enum class TCellKind { Text, Date, DateTime, Amount };

struct TColumn {
    QString title;
    TCellKind kind = TCellKind::Text;
};

// A value of a Date or DateTime cell is the day count (days since
// 30/12/1899, fractions for the time), of an Amount cell a double, of a Text
// cell a QString; a null QVariant is an empty cell.
using TRow = std::vector<QVariant>;

}  // namespace lib
