/*
 * Converts between calendar dates and the floating-point day count a TDateTime holds. On the way
 * in, IsValidDate checks the parts, DaysFromCivil counts days from 1970-01-01, and kUnixEpochDay
 * shifts that to the 1899 base; ToDate takes the same steps backwards. TryFromDate reports a bad
 * date as nullopt, which FromDate turns into an exception, and FromDateTime adds the time as a
 * fraction of a day. The text forms and the clock functions are built on these.
 */
#include "rtl/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "rtl/Exceptions.h"

namespace rtl {
namespace {
constexpr double kMsPerDay = 86'400'000.0;
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index too; the 0 makes IsValidDate refuse every day of such a month.
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Howard Hinnant's days_from_civil / civil_from_days: exact for every
// proleptic Gregorian date.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Integer division truncates toward zero, so a negative year is moved down first: y = -1 gives
    // -400 / 400 = -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    // Days before month mp, with March as 0: April (mp = 1) gives 155 / 5 = 31.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01,
    // which makes that date 0.
    return era * 146097 + doe - 719468;
}

CalendarDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365; the last day of an era,
    // 146096, gives 145999 / 365 = 399, where plain division would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return CalendarDate{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m),
                        static_cast<int>(d)};
}

std::int64_t TDateTime::DayNumber() const {
    return static_cast<std::int64_t>(std::floor(value_));
}

int TDateTime::MillisecondsOfDay() const {
    // Measured from the floor, so it is never negative: -1.25 is day -2 with 0.75 of it gone,
    // 18:00.
    const double fraction = value_ - std::floor(value_);
    auto ms = static_cast<long long>(std::llround(fraction * kMsPerDay));
    // A fraction just under 1 can round up to a full day, which DayNumber would not carry over, so
    // it stays at the last millisecond.
    if (ms >= static_cast<long long>(kMsPerDay)) ms = static_cast<long long>(kMsPerDay) - 1;
    return static_cast<int>(ms);
}

TDateTime TDateTime::DateOnly() const { return TDateTime(static_cast<double>(DayNumber())); }

std::optional<TDateTime> TDateTime::TryFromDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day)) return std::nullopt;
    return TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay));
}

TDateTime TDateTime::FromDate(int year, int month, int day) {
    auto d = TryFromDate(year, month, day);
    if (!d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Data inválida: %02d/%02d/%04d", day, month, year);
        throw Exception(buf);
    }
    return *d;
}

TDateTime TDateTime::FromDateTime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond) {
    // Only the date is validated; the time parts are simply summed, so hour 24 lands on midnight
    // of the next day.
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    return TDateTime(FromDate(year, month, day).Value() + ms / kMsPerDay);
}

CalendarDate TDateTime::ToDate() const { return CivilFromDays(DayNumber() - kUnixEpochDay); }

std::string TDateTime::ToIsoDate() const {
    const CalendarDate c = ToDate();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

std::string TDateTime::ToString() const {
    const CalendarDate c = ToDate();
    char buf[48];
    const int ms = MillisecondsOfDay();
    // Tests milliseconds, not seconds: half a second past midnight still prints " 00:00:00".
    if (ms == 0) {
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
    } else {
        const int s = ms / 1000;
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", c.day, c.month, c.year,
                      s / 3600, (s / 60) % 60, s % 60);
    }
    return buf;
}

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Comes from the same clock reading as the seconds, so the two cannot fall on different sides
    // of a second.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return TDateTime::FromDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec, ms);
}

TDateTime Date() { return Now().DateOnly(); }

}  // namespace rtl
