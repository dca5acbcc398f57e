/*
 * Converts between ISO 8601 text and milliseconds since 1970 by integer arithmetic, with no locale
 * or time zone data. Parsing reads fields from left to right through a cursor, checks their
 * ranges, turns the date into a day number and takes off the zone offset. Printing splits the
 * count into day and time of day, then turns the day back into a date. The two day conversions
 * share one shifted calendar and must change together.
 */
#include "platform/time/Time.h"

#include <chrono>
#include <cstdio>

namespace qel::time {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is lowered first to get the floor: -1
    // gives era -1 and yearOfEra 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);                          // [0, 399]
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // [0, 365]
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;   // [0, 146096]
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so the
    // latter gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse (civil_from_days).
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);                                   // [0, 146096]
    // Takes out the leap days passed so far before dividing by 365. Day 1460, the first leap day,
    // gives 1459 / 365 = 3; undivided by this step it would land in year 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // [0, 399]
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);          // [0, 365]
    // Inverts the month formula: day 30 gives 152 / 153 = 0, still March, and day 31 gives 157 /
    // 153 = 1, April.
    const unsigned mp = (5 * dayOfYear + 2) / 153;                                                      // [0, 11]
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Fixed-width decimal field reader over the text.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool digits(std::size_t count, unsigned& out) {
        if (text_.size() - pos_ < count) return false;
        unsigned value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const char c = text_[pos_ + k];
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        pos_ += count;
        out = value;
        return true;
    }

    bool literal(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool peekDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Instant> parseDateTime(std::string_view text) {
    Cursor in(text);
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') || !in.digits(2, day) ||
        !in.literal('T') || !in.digits(2, hour) || !in.literal(':') || !in.digits(2, minute) || !in.literal(':') ||
        !in.digits(2, second)) {
        return std::nullopt;
    }
    // The month tests must come before daysInMonth, which would index outside its table for month
    // 0 or 13.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }

    // Fraction: one or more digits, kept to the millisecond by truncation.
    std::int64_t millis = 0;
    if (in.literal('.')) {
        if (!in.peekDigit()) return std::nullopt;
        std::int64_t scale = 100;
        unsigned digit = 0;
        while (in.peekDigit()) {
            in.digits(1, digit);
            // From the fourth digit on the scale is 0, so digits are read but add nothing: ".0899"
            // gives 0 + 80 + 9 = 89.
            millis += digit * scale;
            scale /= 10;
        }
    }

    std::int64_t offsetMinutes = 0;
    if (!in.literal('Z')) {
        int sign = 0;
        if (in.literal('+')) {
            sign = 1;
        } else if (in.literal('-')) {
            sign = -1;
        } else {
            return std::nullopt;
        }
        unsigned offsetHours = 0, offsetMins = 0;
        if (!in.digits(2, offsetHours)) return std::nullopt;
        in.literal(':');  // "+hh:mm" and "+hhmm" read alike
        if (!in.digits(2, offsetMins)) return std::nullopt;
        if (offsetHours > 23 || offsetMins > 59) return std::nullopt;
        offsetMinutes = sign * static_cast<std::int64_t>(offsetHours * 60 + offsetMins);
    }
    if (!in.atEnd()) return std::nullopt;

    const std::int64_t days = daysFromCivil(year, month, day);
    // Local time is UTC plus the offset, so the offset is subtracted. 01:00:00+02:00 gives -3600,
    // which reaches into the previous day.
    const std::int64_t seconds = static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second - offsetMinutes * 60;
    return Instant{days * kMillisPerDay + seconds * 1000 + millis};
}

std::string wireTimestamp(Instant instant) {
    // Floor division: -1 ms is the last millisecond of 1969-12-31. Computed on the magnitude-safe
    // quotient so the extreme int64 values cannot overflow.
    std::int64_t days = instant.unixMillis / kMillisPerDay;
    std::int64_t rest = instant.unixMillis % kMillisPerDay;
    // For -1 the quotient is 0 and the remainder -1, which become day -1 and 86,399,999 ms.
    if (rest < 0) {
        rest += kMillisPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    const auto millisOfDay = static_cast<unsigned>(rest);
    const unsigned hour = millisOfDay / 3'600'000;
    const unsigned minute = millisOfDay / 60'000 % 60;
    const unsigned second = millisOfDay / 1000 % 60;
    const unsigned millis = millisOfDay % 1000;
    // Years outside 0000-9999 only come from instants far from any wire; they print with a sign and
    // as many digits as they need.
    const long long year = static_cast<long long>(date.year);
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, "%s%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ",
                                      year < 0 ? "-" : "", year < 0 ? -year : year, date.month, date.day, hour, minute,
                                      second, millis);
    // An int64 count of milliseconds reaches years of nine digits at most, so the buffer holds the
    // whole text. A formatting failure gives an empty string.
    return std::string(buffer, written > 0 ? static_cast<std::size_t>(written) : 0);
}

Instant SystemClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Floor keeps times before 1970 in their own millisecond, where duration_cast would move them
    // up toward zero.
    return Instant{std::chrono::floor<std::chrono::milliseconds>(since).count()};
}

}  // namespace qel::time
