#pragma once
// Exact durations: a signed count of whole nanoseconds. Every constant of the rules that use it is a
// whole number of nanoseconds, so sums, comparisons and multiples are exact; arithmetic saturates at
// the int64 bounds instead of overflowing. A ratio of two durations is the ratio of their counts.
// Monotonic readings (`Uptime`) and the clocks that give them: a steady clock for the shell, and a
// manual clock that tests move by hand.

#include <chrono>
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>

namespace qel::time {

class Duration {
public:
    constexpr Duration() = default;

    static constexpr Duration nanoseconds(std::int64_t count) { return Duration(count); }
    static constexpr Duration microseconds(std::int64_t count) { return scaled(count, 1'000); }
    static constexpr Duration milliseconds(std::int64_t count) { return scaled(count, 1'000'000); }
    static constexpr Duration seconds(std::int64_t count) { return scaled(count, 1'000'000'000); }
    static constexpr Duration minutes(std::int64_t count) { return scaled(count, 60'000'000'000); }
    static constexpr Duration zero() { return Duration(0); }
    static constexpr Duration max() { return Duration(INT64_MAX); }
    static constexpr Duration min() { return Duration(INT64_MIN); }

    // Seconds as a real number, rounded to the nearest nanosecond (halves away from zero); nothing for
    // NaN, infinities and values beyond the range.
    static std::optional<Duration> fromSeconds(double seconds);
    static constexpr Duration fromChrono(std::chrono::nanoseconds value) { return Duration(value.count()); }

    constexpr std::int64_t nanos() const { return nanos_; }
    // As a real number of seconds (for display and for rules that speak in real seconds).
    constexpr double seconds() const { return static_cast<double>(nanos_) / 1e9; }
    constexpr std::chrono::nanoseconds chrono() const { return std::chrono::nanoseconds(nanos_); }

    friend constexpr auto operator<=>(Duration, Duration) = default;

    friend constexpr Duration operator+(Duration a, Duration b) { return Duration(saturatingAdd(a.nanos_, b.nanos_)); }
    friend constexpr Duration operator-(Duration a, Duration b) { return Duration(saturatingSub(a.nanos_, b.nanos_)); }
    constexpr Duration operator-() const { return Duration(saturatingSub(0, nanos_)); }
    friend constexpr Duration operator*(Duration a, std::int64_t k) { return scaled(a.nanos_, k); }
    friend constexpr Duration operator*(std::int64_t k, Duration a) { return scaled(a.nanos_, k); }
    // Truncates toward zero; a zero divisor gives the saturated value of the dividend's sign (zero for zero).
    friend constexpr Duration operator/(Duration a, std::int64_t k) {
        if (k == 0) return a.nanos_ > 0 ? max() : a.nanos_ < 0 ? min() : zero();
        if (a.nanos_ == INT64_MIN && k == -1) return max();
        return Duration(a.nanos_ / k);
    }
    constexpr Duration& operator+=(Duration other) { return *this = *this + other; }
    constexpr Duration& operator-=(Duration other) { return *this = *this - other; }

private:
    constexpr explicit Duration(std::int64_t nanos) : nanos_(nanos) {}

    static constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
        std::int64_t out = 0;
        if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
        return out;
    }
    static constexpr std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
        std::int64_t out = 0;
        if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? INT64_MAX : INT64_MIN;
        return out;
    }
    static constexpr Duration scaled(std::int64_t count, std::int64_t factor) {
        std::int64_t out = 0;
        if (__builtin_mul_overflow(count, factor, &out)) return (count < 0) != (factor < 0) ? min() : max();
        return Duration(out);
    }

    std::int64_t nanos_ = 0;
};

// a / b as a real number: the ratio of the two nanosecond counts (NaN or an infinity when b is zero).
constexpr double ratio(Duration a, Duration b) {
    return static_cast<double>(a.nanos()) / static_cast<double>(b.nanos());
}

// A reading of a monotonic clock: the time since the clock's own origin.
struct Uptime {
    Duration sinceOrigin;

    friend constexpr auto operator<=>(const Uptime&, const Uptime&) = default;
    friend constexpr Uptime operator+(Uptime at, Duration d) { return Uptime{at.sinceOrigin + d}; }
    friend constexpr Uptime operator-(Uptime at, Duration d) { return Uptime{at.sinceOrigin - d}; }
    friend constexpr Duration operator-(Uptime a, Uptime b) { return a.sinceOrigin - b.sinceOrigin; }
};

template <class C>
concept MonotonicClock = requires(const C& clock) {
    { clock.now() } -> std::same_as<Uptime>;
};

// The process's steady clock.
class SteadyClock {
public:
    Uptime now() const;
};

// Time that moves only when a test moves it.
class ManualClock {
public:
    explicit ManualClock(Uptime start = {}) : now_(start) {}
    Uptime now() const { return now_; }
    void set(Uptime at) { now_ = at; }
    void advance(Duration by) { now_ = now_ + by; }

private:
    Uptime now_;
};

static_assert(MonotonicClock<SteadyClock>);
static_assert(MonotonicClock<ManualClock>);

}  // namespace qel::time
