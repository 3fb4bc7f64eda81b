#pragma once
#include <string>

#include "rtl/DateTime.h"

namespace srv {

// A period of whole days with inclusive bounds. Day 0 (an empty date field)
// leaves that side open. Rows match when from <= date < dayAfterTo, which
// keeps one indexable range whatever the bounds are.
struct Period {
    rtl::TDateTime from;        // first instant included
    rtl::TDateTime dayAfterTo;  // first instant excluded
    bool Empty() const { return !(from < dayAfterTo); }
};

// Throws WorkFailure for a value that is not a date (NaN, out of range).
Period MakePeriod(rtl::TDateTime start, rtl::TDateTime end);
// The same for a company's rows, which need the company: throws WorkFailure
// for none.
Period CompanyPeriod(const std::string& company, rtl::TDateTime start, rtl::TDateTime end);

}  // namespace srv
