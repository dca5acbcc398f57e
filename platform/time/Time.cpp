#include "platform/time/Time.h"
#include <chrono>
#include <cstdio>
namespace qel::time {
namespace {
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i) { char c = s[at + i]; if (c < '0' || c > '9') return false; out = out * 10 + (c - '0'); }
    return true;
}
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}
std::optional<Instant> parseDateTime(std::string_view s) {
    int Y, M, D, h, m, sec;
    if (!digits(s, 0, 4, Y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' || !digits(s, 8, 2, D) ||
        s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (M < 1 || M > 12 || h > 23 || m > 59 || sec > 59 || D < 1) return std::nullopt;
    const bool leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    if (D > kDays[M - 1] + (M == 2 && leap ? 1 : 0)) return std::nullopt;
    std::size_t i = 19;
    int millis = 0;
    if (i < s.size() && s[i] == '.') {
        ++i; std::size_t start = i; int scale = 100;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { millis += (s[i] - '0') * scale; scale /= 10; ++i; }
        if (i == start) return std::nullopt;
    }
    int offset = 0;
    if (i < s.size() && s[i] == 'Z') { ++i; }
    else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        const int sign = s[i] == '-' ? -1 : 1; int oh, om; ++i;
        if (!digits(s, i, 2, oh)) return std::nullopt;
        i += 2;
        if (i < s.size() && s[i] == ':') ++i;
        if (!digits(s, i, 2, om)) return std::nullopt;
        i += 2;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 60 + om);
    } else return std::nullopt;
    if (i != s.size()) return std::nullopt;
    const std::int64_t days = daysFromCivil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D));
    const std::int64_t secs = days * 86400 + h * 3600 + m * 60 + sec - offset * 60;
    return Instant{secs * 1000 + millis};
}
std::string wireTimestamp(Instant at) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{at.unixMillis}};
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> tod{t - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                  static_cast<int>(tod.seconds().count()), static_cast<int>(tod.subseconds().count()));
    return buf;
}
Instant SystemClock::now() const {
    return Instant{std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count()};
}
}
