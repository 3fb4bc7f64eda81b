#include "Period.h"

#include <cmath>

#include "Failures.h"

namespace srv {
namespace {
// Open sides reach the ends of what both engines store: the first instant
// of 0001-01-01 and the last millisecond of 9999-12-31.
const rtl::TDateTime kEarliest(-693593.0);
const double kLastDay = 2958465.0;  // 9999-12-31
const rtl::TDateTime kLatest(kLastDay + (86'400'000.0 - 1.0) / 86'400'000.0);

rtl::TDateTime Checked(rtl::TDateTime v, const char* which) {
    const double d = v.Value();
    if (!std::isfinite(d) || d < kEarliest.Value() || d >= kLastDay + 1.0)
        throw WorkFailure(std::string("Data ") + which + " do período inválida.");
    return v.DateOnly();
}
}  // namespace

Period MakePeriod(rtl::TDateTime start, rtl::TDateTime end) {
    Period p;
    p.from = start.Value() == 0.0 ? kEarliest : Checked(start, "inicial");
    p.dayAfterTo = end.Value() == 0.0 ? kLatest : rtl::TDateTime(Checked(end, "final").Value() + 1.0);
    // The day after 9999-12-31 is beyond what the engines store.
    if (kLatest < p.dayAfterTo) p.dayAfterTo = kLatest;
    return p;
}

Period CompanyPeriod(const std::string& company, rtl::TDateTime start, rtl::TDateTime end) {
    if (company.empty()) throw WorkFailure("Empresa deve ser informada.");
    return MakePeriod(start, end);
}

}  // namespace srv
