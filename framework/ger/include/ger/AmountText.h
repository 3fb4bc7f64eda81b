#pragma once
// Amounts of money as the system writes them.
#include <QString>

namespace ger {

// The display format of amounts (data-set fields, spreadsheets): thousands
// grouped, two decimals.
inline constexpr const char* kFormatoValor = "#,##0.00";

// "1.234,56": as the screens show an amount, with the application's
// separators (Brazilian unless the application's locale says otherwise),
// rounded half away from zero.
QString FormatAmount(double value);

// "1234,56": decimal comma, no grouping, whatever the application's locale,
// for files that Brazilian spreadsheets read as numbers.
QString FormatAmountUngrouped(double value);

}  // namespace ger
