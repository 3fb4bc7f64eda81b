#pragma once
#include <QVariant>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/Variant.h"
#include "sql/ConnectionSettings.h"

namespace sql {

// How dates are written to SQLite: 'YYYY-MM-DD' at midnight, otherwise
// 'YYYY-MM-DD HH:MM:SS', so that text order is time order.
std::string ToIsoText(rtl::TDateTime value);
// Reads 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM[:SS[.fff]]' or the same with 'T'.
std::optional<rtl::TDateTime> ParseIsoDateTime(std::string_view text);

// A value read from either engine (QDate, QDateTime, ISO text) as a
// TDateTime; nullopt for null or anything else.
std::optional<rtl::TDateTime> ToDateTime(const QVariant& value);

// Text without the trailing blanks a driver pads CHAR columns with.
std::string_view TrimRight(std::string_view text);

}  // namespace sql
