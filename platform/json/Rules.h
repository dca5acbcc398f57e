#pragma once
// The rules a record member can carry, and the one place that checks them. A check returns the broken
// rule's text ("must have 1 to 128 characters") or nothing; the caller puts the member's name in front
// and reports it as a data-corrupted error at the member.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qel::json {

inline constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();

// What a check hook reports: a broken rule ("<member> <rule>.") or a whole text of its own.
struct Failure {
    std::string text;
    bool isRule = true;
};
inline Failure ruleFailure(std::string rule) { return {std::move(rule), true}; }
inline Failure messageFailure(std::string text) { return {std::move(text), false}; }

// What a text length counts.
enum class Unit : std::uint8_t { scalars, utf16, graphemes, bytes };

namespace decl {

using json::Unit;

struct NoRule {};
struct Text {
    std::int64_t min = 0;
    std::int64_t max = kMaxInt;
    std::string_view pattern{};  // empty: no pattern
    Unit unit = Unit::scalars;   // what the length counts
};
struct Int {
    std::int64_t min = kMinInt;
    std::int64_t max = kMaxInt;
};
struct Number {
    double min;
    double max;
};
struct DateTime {
    std::int64_t maxLength;
};
struct Items {
    std::int64_t min = 0;
    std::int64_t max = kMaxInt;
    bool unique = false;
};
struct Keys {
    std::string_view pattern;
};
// A rule for every item of an array, with the array's own bounds. A broken item fails the member with
// "<member> <rule>." or, when given, with `message` as the whole text.
template <class Rule>
struct Each {
    Rule rule;
    Items items{};
    std::string_view message{};
};
template <class Rule>
Each(Rule) -> Each<Rule>;
template <class Rule>
Each(Rule, Items) -> Each<Rule>;
template <class Rule>
Each(Rule, Items, std::string_view) -> Each<Rule>;

// A number held into [min, max] instead of refused (a double or int64 member). A double that is not
// finite reads as `nonFinite` (by default min).
template <class N>
struct Clamp {
    static_assert(std::is_same_v<N, double> || std::is_same_v<N, std::int64_t>, "a clamp holds a double or an int64");
    N min;
    N max;
    N nonFinite = min;
};
template <class N>
Clamp(N, N) -> Clamp<N>;
template <class N>
Clamp(N, N, N) -> Clamp<N>;

}  // namespace decl

template <class N>
N clamped(N value, const decl::Clamp<N>& rule) {
    if constexpr (std::is_floating_point_v<N>) {
        if (!std::isfinite(value)) return rule.nonFinite;
    }
    // At the bounds the bound itself, so -0 reads as a lower bound of 0.
    if (value <= rule.min) return rule.min;
    if (value >= rule.max) return rule.max;
    return value;
}

std::size_t lengthIn(std::string_view text, Unit unit);

// --- rule texts ---
std::string lengthRule(std::int64_t min, std::int64_t max);     // must have 1 to 128 characters
std::string patternRule(std::string_view pattern);              // must match ^x$
std::string intRangeRule(std::int64_t min, std::int64_t max);   // must be 0 to 9223372036854775807
std::string numberRangeRule(double min, double max);            // must be 0.5 to 2.0
std::string itemsRule(std::int64_t min, std::int64_t max);      // must have 0 to 4 items
inline constexpr std::string_view kUniqueRule = "must not repeat items";
inline constexpr std::string_view kDateTimeRule = "must be an ISO 8601 date-time";

// --- checks ---
std::optional<std::string> brokenRule(std::string_view text, const decl::Text& rule);
std::optional<std::string> brokenRule(std::int64_t value, const decl::Int& rule);
std::optional<std::string> brokenRule(double value, const decl::Number& rule);
std::optional<std::string> brokenRule(std::string_view text, const decl::DateTime& rule);
// The count of an array against its bounds (uniqueness needs the items' equality: the codec checks it).
std::optional<std::string> brokenCount(std::size_t count, const decl::Items& rule);
std::optional<std::string> brokenKey(std::string_view key, const decl::Keys& rule);

// The text rule spelt out, for hand-written decoders.
std::optional<std::string> textRuleFailure(std::string_view text, std::int64_t minLength, std::int64_t maxLength,
                                           std::optional<std::string_view> pattern, Unit unit = Unit::scalars);

}  // namespace qel::json
