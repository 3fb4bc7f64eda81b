/*
 * Converts between TDateTime values, ISO text and QVariant. ToDateTime takes Qt dates apart
 * directly and hands strings to ParseIsoDateTime, which gets the day from DayOf and adds the time
 * as a fraction of a day. Malformed text gives nullopt, not an exception. ToIsoText goes the other
 * way but writes whole seconds, so milliseconds do not survive a round trip.
 */
#include "sql/Values.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "rtl/Exceptions.h"

namespace sql {
namespace {

bool ReadInt(std::string_view text, std::size_t pos, std::size_t len, int& out) {
    if (pos + len > text.size()) return false;
    const char* begin = text.data() + pos;
    const auto [ptr, ec] = std::from_chars(begin, begin + len, out);
    // The number must fill the whole field: "1x" stops the parse after one character and is
    // refused.
    return ec == std::errc() && ptr == begin + len;
}

// Two decimal digits at `pos`, the time fields of every date read.
bool ReadTwoDigits(std::string_view text, std::size_t pos, int& out) {
    if (pos + 2 > text.size()) return false;
    // Unsigned subtraction lets one comparison reject both sides: a character below '0' wraps
    // round to a huge number, which is also above 9.
    const unsigned tens = static_cast<unsigned char>(text[pos]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(text[pos + 1]) - unsigned{'0'};
    if (tens > 9 || ones > 9) return false;
    out = static_cast<int>(tens * 10 + ones);
    return true;
}

rtl::CalendarDate DateOf(rtl::TDateTime value) { return value.ToDate(); }

constexpr double kMsPerDay = 86'400'000.0;

// The day of 'YYYY-MM-DD...' as a TDateTime value. Rows read in date order
// repeat their day, so each thread keeps the last one it read.
std::optional<double> DayOf(std::string_view text) {
    // One thread-local object: in a shared library each costs a look-up.
    struct LastDay {
        char text[10];
        double day = 0;
        bool known = false;
    };
    thread_local LastDay last;
    char (&lastText)[10] = last.text;
    double& lastDay = last.day;
    bool& known = last.known;
    // This check guards the memcmp and the fixed indexes below, which all read within the first
    // ten characters.
    if (text.size() < 10) return std::nullopt;
    if (known && std::memcmp(text.data(), lastText, 10) == 0) return lastDay;
    int year = 0, month = 0, day = 0;
    if (text[4] != '-' || text[7] != '-' || !ReadInt(text, 0, 4, year) || !ReadInt(text, 5, 2, month) ||
        !ReadInt(text, 8, 2, day))
        return std::nullopt;
    const auto date = rtl::TDateTime::TryFromDate(year, month, day);
    if (!date) return std::nullopt;
    // The cache is written only after the date proved valid, so a bad text leaves the previous day
    // usable.
    std::memcpy(lastText, text.data(), 10);
    lastDay = date->Value();
    known = true;
    return lastDay;
}

}  // namespace

std::string ToIsoText(rtl::TDateTime value) {
    const rtl::CalendarDate d = DateOf(value);
    const int ms = value.MillisecondsOfDay();
    char buffer[32];
    // Midnight is written as a date alone, which ParseIsoDateTime reads back as the same moment.
    if (ms == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    } else {
        // Milliseconds are cut, not rounded: 45,296,789 ms is 45,296 s and prints as 12:34:56.
        const int seconds = ms / 1000;
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return buffer;
}

std::optional<rtl::TDateTime> ParseIsoDateTime(std::string_view text) {
    const std::optional<double> day = DayOf(text);
    if (!day) return std::nullopt;
    if (text.size() == 10) return rtl::TDateTime(*day);
    int hour = 0, minute = 0, second = 0, ms = 0;
    // Index 10 exists here, as DayOf demands ten characters and exactly ten has returned above.
    // The size test then covers index 13; "YYYY-MM-DD HH:MM" is the shortest text with a time.
    if ((text[10] != ' ' && text[10] != 'T') || text.size() < 16 || text[13] != ':' ||
        !ReadTwoDigits(text, 11, hour) || !ReadTwoDigits(text, 14, minute))
        return std::nullopt;
    std::size_t pos = 16;
    if (pos < text.size() && text[pos] == ':') {
        if (!ReadTwoDigits(text, pos + 1, second)) return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            std::size_t digits = 0;
            int scale = 100;
            for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
                // The first digit counts hundreds of milliseconds, so ".25" adds 200 and 50. After
                // three digits scale is 0, and further ones are read but add nothing.
                ms += (text[pos] - '0') * scale;
                scale /= 10;
            }
            if (digits == 0) return std::nullopt;
        }
    }
    // Anything left over, such as a "Z" or a zone offset, refuses the whole text, as do hour 24
    // and second 60.
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const double msOfDay = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms;
    // A day is 1.0, so 06:00 is 21,600,000 ms / 86,400,000 = 0.25 added to the day.
    return rtl::TDateTime(*day + msOfDay / kMsPerDay);
}

std::optional<rtl::TDateTime> ToDateTime(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return rtl::TDateTime::FromDate(d.year(), d.month(), d.day());
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Date and time are taken as the QDateTime shows them, with no change of time zone.
        const QDate d = dt.date();
        const QTime t = dt.time();
        return rtl::TDateTime::FromDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                            t.second(), t.msec());
    }
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return ParseIsoDateTime(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }
    default:
        // Other types, numbers included, are not read as dates; ReadQtCell stores null for them.
        return std::nullopt;
    }
}

// Drops spaces only, not tabs or line ends. The result points into the caller's text and is valid
// only as long as that is.
std::string_view TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

}  // namespace sql
