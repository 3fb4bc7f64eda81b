/*
 * Writes day counts as text through rtl::TDateTime; FormatDate drops the time of day first.
 */
#include "ger/DateText.h"

#include "rtl/DateTime.h"

namespace ger {

QString FormatDate(double days) { return QString::fromStdString(rtl::TDateTime(days).DateOnly().ToString()); }

QString FormatDateTime(double days) { return QString::fromStdString(rtl::TDateTime(days).ToString()); }

}  // namespace ger
