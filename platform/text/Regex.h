#pragma once
// A compiled ICU regular expression for repeated searches, with match ranges in UTF-16 code units
// (the unit the platform's detectors and text ranges count). Compile once, share freely: searching is
// const and safe from several threads. Syntax and semantics are ICU's (see Pattern.h).
//
// A search can end without an answer: a pattern that saves state per character overflows the engine's
// backtracking stack on long text, and the engine has limits of its own. Every search therefore answers
// a SearchOutcome, which holds either the answer or the reason there is none; it is never read as "no
// match" by accident: `value()` of a failed search throws RegexSearchFailed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qel::text {

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    std::size_t length() const { return end - start; }
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

enum class RegexOptions { none, caseInsensitive };

// One match: the whole range, then each capture group's range (none when the group took no part).
struct RegexMatch {
    Utf16Range range;
    std::vector<std::optional<Utf16Range>> groups;  // groups[0] is group 1
};

// Why a search has no answer.
enum class SearchFailure {
    stackOverflow,  // the backtracking stack ran out
    timeLimit,      // the engine's time or work limit ran out
    textTooLong,    // more UTF-16 units than the engine indexes (2^31 - 1)
    engineError,    // any other error status of the engine
};

std::string_view describe(SearchFailure failure);

// Thrown by SearchOutcome::value() of a failed search.
class RegexSearchFailed : public std::runtime_error {
public:
    explicit RegexSearchFailed(SearchFailure failure);
    SearchFailure failure() const { return failure_; }

private:
    SearchFailure failure_;
};

// The answer of one search, or why there is none.
template <class T>
class [[nodiscard]] SearchOutcome {
public:
    SearchOutcome(T answer) : state_(std::move(answer)) {}  // NOLINT(google-explicit-constructor)
    SearchOutcome(SearchFailure failure) : state_(failure) {}  // NOLINT(google-explicit-constructor)

    bool failed() const { return std::holds_alternative<SearchFailure>(state_); }
    std::optional<SearchFailure> failure() const {
        if (const auto* f = std::get_if<SearchFailure>(&state_)) return *f;
        return std::nullopt;
    }
    // The answer; throws RegexSearchFailed when the search failed.
    const T& value() const& {
        if (const auto* f = std::get_if<SearchFailure>(&state_)) throw RegexSearchFailed(*f);
        return std::get<T>(state_);
    }
    T value() && {
        if (const auto* f = std::get_if<SearchFailure>(&state_)) throw RegexSearchFailed(*f);
        return std::get<T>(std::move(state_));
    }

private:
    std::variant<T, SearchFailure> state_;
};

class Regex {
public:
    // None when ICU does not compile the pattern.
    static std::optional<Regex> compile(std::string_view pattern, RegexOptions options = RegexOptions::none);

    // Every non-overlapping match, left to right (an empty match moves the search on by one).
    SearchOutcome<std::vector<Utf16Range>> findAll(std::u16string_view text) const;
    // The same with the capture groups of each match.
    SearchOutcome<std::vector<RegexMatch>> findAllMatches(std::u16string_view text) const;
    // Calls `visit` with every match, left to right, as findAllMatches finds them, until it answers
    // false: the text after the last match visited is not read. Answers the number of matches visited.
    SearchOutcome<std::size_t> visitMatches(std::u16string_view text, const std::function<bool(const RegexMatch&)>& visit) const;
    // The same where every match starts at a place `nextPlace` gives (asked with where the search goes
    // on, it answers the first place at or after it where a match may start, or npos): the pattern is
    // tried only there, as a search reads it there (look-arounds see the text around the place, "^"
    // and "$" only the text's ends). Answers what visitMatches answers when no match starts elsewhere.
    SearchOutcome<std::size_t> visitMatchesAtPlaces(std::u16string_view text, const std::function<std::size_t(std::size_t)>& nextPlace,
                                                    const std::function<bool(const RegexMatch&)>& visit) const;
    // True when the text holds at least one match (stops at the first).
    SearchOutcome<bool> matchesAnywhere(std::u16string_view text) const;
    // The match that starts at the text's first unit, with its capture groups, if there is one: the
    // first match a search would find when that starts there. The engine reads no further than the
    // match (and what the pattern looks at around it), so a match at a known place costs no search.
    SearchOutcome<std::optional<RegexMatch>> matchAtStart(std::u16string_view text) const;

    // Replaces every non-overlapping match, left to right, by `replacement`, in which "$" and one digit
    // stand for that capture group (empty when the group took no part or does not exist); every other
    // character, a "$" not followed by a digit included, is literal. Answers the number of matches
    // replaced; `text` is untouched when there are none or the search failed.
    SearchOutcome<std::size_t> replaceAll(std::u16string& text, std::u16string_view replacement) const;

    // What a saved state and a search begun count on the work meters (WorkMeter), by the pattern's frame.
    std::uint64_t unitsPerState() const;
    std::uint64_t unitsPerSearch() const;

    struct Compiled;  // the engine's pattern and what its work counts, opaque

private:
    std::shared_ptr<const Compiled> compiled_;
};

// The work done on this thread while a meter is alive, in units that stand for time: a unit is about
// what a search spends on one place of its text. Of every search, each place it tries a match at and
// each unit a match spans count one; its fixed cost counts too: a matcher made for it, and each search
// begun (at a place, or for the next match), which sets up the pattern's frame; each backtracking state
// the engine saves counts the copy of that frame (by the engine's own clock, whose interval of states
// is measured from the engine in use, and the states saved since its last tick). A text made UTF-16,
// UTF-8 or valid counts its length. Readers of text outside the engine add what they read with `charge`.
// With no meter alive nothing is counted and a search costs no more; with one alive a search costs
// about as much (the engine's clock runs, without a limit). Tests bound the work of a line by its
// length with it, and the scrubber's rules bound the reads they make beyond their own searches. Meters
// nest: an inner one's work counts in the outer ones too.
class WorkMeter {
public:
    // With `stackLimitBytes`, searches made while the meter is alive have at most that much backtracking
    // stack (a search that needs more fails with stackOverflow): a test shows with it that a pattern
    // saves no state a character where it should not.
    explicit WorkMeter(std::size_t stackLimitBytes = 0);
    ~WorkMeter();
    WorkMeter(const WorkMeter&) = delete;
    WorkMeter& operator=(const WorkMeter&) = delete;

    // The units read on this thread since the meter was made.
    std::uint64_t units() const;

    // Adds units read to every meter alive on this thread.
    static void charge(std::uint64_t units);

    // What the engine's fixed costs and saved states count, for a pattern whose frame (the state a
    // search sets up and a saved state copies) holds `frameWords` words. A text made UTF-16, UTF-8 or
    // valid counts one unit for kBytesPerCopyUnit of its units.
    static constexpr std::uint64_t kUnitsPerMatcher = 24;
    static constexpr std::uint64_t kUnitsPerSearch = 4;
    static constexpr std::uint64_t kFrameWordsPerSearchUnit = 8;
    static constexpr std::uint64_t kFrameWordsPerStateUnit = 16;
    static constexpr std::uint64_t kBytesPerCopyUnit = 4;
    static constexpr std::uint64_t unitsPerSearch(std::uint64_t frameWords) { return kUnitsPerSearch + frameWords / kFrameWordsPerSearchUnit; }
    static constexpr std::uint64_t unitsPerState(std::uint64_t frameWords) { return 1 + frameWords / kFrameWordsPerStateUnit; }
    static constexpr std::uint64_t unitsPerCopy(std::size_t length) { return length / kBytesPerCopyUnit; }

private:
    std::uint64_t unitsFrom_ = 0;
    std::size_t stackLimitBefore_ = 0;
};

// A bound on the work done on this thread while it is alive, in the work meters' units: a search goes on
// only while the units counted since the limit was made, with room for the states it may save before the
// engine's clock next ticks (two a unit of the text it has left to read, at most the clock's interval),
// stay within `units`; it is asked when the search begins, at each place it tries and at each tick, and
// a search stopped so fails with SearchFailure::timeLimit. A search that saves more states than it was
// given room for passes the bound by less than an interval, and what readers outside the engine `charge`
// passes it too: a caller sets the limit below what it must hold by that much. While one is alive the
// engine's work is counted as under a WorkMeter. Limits nest: the nearest end of those alive holds.
class WorkLimit {
public:
    explicit WorkLimit(std::uint64_t units);
    ~WorkLimit();
    WorkLimit(const WorkLimit&) = delete;
    WorkLimit& operator=(const WorkLimit&) = delete;

    // Throws RegexSearchFailed(SearchFailure::timeLimit) once the units counted on this thread have passed
    // the nearest end of the limits alive. Readers outside the engine ask between their steps, as a search
    // asks at its places: what they `charge` no search may stop, and a line's steps that search nothing
    // for a while would otherwise read on past the limit.
    static void throwIfPassed();

private:
    std::uint64_t endBefore_ = 0;
};

// The text with every character that has a meaning in a pattern escaped by a backslash, so it matches
// itself literally (never by \Q...\E, which a text holding "\E" would end early).
std::string escapedForRegex(std::string_view text);

}  // namespace qel::text
