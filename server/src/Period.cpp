#include "Period.h"

#include <cmath>

#include "Failures.h"

namespace srv {
namespace {
// Open sides reach the ends of what both engines store.
const rtl::TDateTime kEarliest(-693593.0);  // 0001-01-01
const rtl::TDateTime kLatest(2958465.0);    // 9999-12-31

rtl::TDateTime Checked(rtl::TDateTime v, const char* which) {
    const double d = v.Value();
    if (!std::isfinite(d) || d < kEarliest.Value() || d > kLatest.Value())
        throw WorkFailure(std::string("Data ") + which + " do período inválida.");
    return v.DateOnly();
}
}  // namespace

Period MakePeriod(rtl::TDateTime start, rtl::TDateTime end) {
    Period p;
    p.from = start.Value() == 0.0 ? kEarliest : Checked(start, "inicial");
    p.dayAfterTo = end.Value() == 0.0 ? kLatest : rtl::TDateTime(Checked(end, "final").Value() + 1.0);
    if (kLatest < p.dayAfterTo) p.dayAfterTo = kLatest;
    return p;
}

}  // namespace srv
