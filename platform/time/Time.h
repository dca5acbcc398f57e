#pragma once
// Instants as integer milliseconds since 1970-01-01T00:00:00Z; ISO 8601 reading and the wire timestamp.

#include <cstdint>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace qel::time {

struct Instant {
    std::int64_t unixMillis = 0;
    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
};

// ISO 8601 date-time: YYYY-MM-DDThh:mm:ss with an optional fraction (".", one or more digits, kept to
// the millisecond, truncated), then a zone: "Z", or a numeric offset "+hh:mm", "-hh:mm", "+hhmm" or
// "-hhmm". Everything else (no time, a blank for "T", no zone, out-of-range fields) gives nothing.
std::optional<Instant> parseDateTime(std::string_view text);

// 2026-03-04T05:06:07.089Z: UTC, always three fraction digits. Floor division, so instants before 1970
// print correctly.
std::string wireTimestamp(Instant instant);

// Injectable clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(Instant at) : at_(at) {}
    Instant now() const override { return at_; }
    void set(Instant at) { at_ = at; }
    void advance(std::int64_t millis) { at_.unixMillis += millis; }

private:
    Instant at_;
};

}  // namespace qel::time
