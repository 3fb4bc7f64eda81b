#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace rtl {

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const CalendarDate&) const = default;
};

// The system's date-time: an 8-byte day count since 30 December 1899 whose
// fraction is the time of day. Day 0 is therefore 1899-12-30 and negative
// values reach back before it (the fraction still counts forward in the day).
class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : value_(days) {}

    constexpr double Value() const { return value_; }
    auto operator<=>(const TDateTime&) const = default;

    // Whole day part, as the calendar sees it (floor, not truncation).
    std::int64_t DayNumber() const;
    // Milliseconds into the day, 0 .. 86'399'999.
    int MillisecondsOfDay() const;
    TDateTime DateOnly() const;

    static TDateTime FromDate(int year, int month, int day);  // throws rtl::Exception if invalid
    static TDateTime FromDateTime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond = 0);
    static std::optional<TDateTime> TryFromDate(int year, int month, int day);
    CalendarDate ToDate() const;

    // "dd/mm/yyyy"; with time "dd/mm/yyyy hh:nn:ss" when the time is not midnight.
    std::string ToString() const;
    // ISO "yyyy-mm-dd".
    std::string ToIsoDate() const;

private:
    double value_ = 0.0;
};

// Today at midnight, local time.
TDateTime Date();
// Now, local time.
TDateTime Now();

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
CalendarDate CivilFromDays(std::int64_t days);

// The day count of 1970-01-01 in TDateTime terms.
inline constexpr std::int64_t kUnixEpochDay = 25569;

}  // namespace rtl
