#pragma once
// Dates as the system writes them. A date is given as its day count (days
// since 30/12/1899, the fraction the time of day), as data packets hold it.
#include <QString>

namespace ger {

// The same forms for spreadsheets' number formats.
inline constexpr const char* kFormatoData = "dd/mm/yyyy";
inline constexpr const char* kFormatoDataHora = "dd/mm/yyyy hh:mm:ss";

// "dd/mm/yyyy" of the day, whatever the time.
QString FormatDate(double days);
// "dd/mm/yyyy hh:nn:ss"; the date alone at midnight.
QString FormatDateTime(double days);

}  // namespace ger
