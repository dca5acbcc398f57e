#include "platform/text/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qel::text {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    // What the engine's work on this pattern counts (WorkMeter): a saved state, and a search begun.
    std::uint64_t unitsPerState = 1;
    std::uint64_t unitsPerSearch = 1;
};

namespace {

// ICU keeps private what the work meter needs: the words of the frame a saved state copies
// (RegexPattern::fFrameSize), and the states saved since the engine's clock last ticked
// (RegexMatcher::fTickCounter counts them down from its interval, and starts again at every reset).
// An explicit instantiation may name a private member; these two read them (an ICU without them
// does not build).
template <class Tag, typename Tag::Type member>
struct PrivateMember {
    friend typename Tag::Type privateMember(Tag) { return member; }
};
struct FrameWords {
    using Type = int32_t icu::RegexPattern::*;
    friend Type privateMember(FrameWords);
};
struct StatesToTick {
    using Type = int32_t icu::RegexMatcher::*;
    friend Type privateMember(StatesToTick);
};
template struct PrivateMember<FrameWords, &icu::RegexPattern::fFrameSize>;
template struct PrivateMember<StatesToTick, &icu::RegexMatcher::fTickCounter>;

}  // namespace

std::optional<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // Compiled once, outside any line's work: its text is not counted as a copy a line's scrub made.
    if (pattern.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    const uint32_t flags = options == RegexOptions::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    Regex out;
    auto holder = std::make_shared<Compiled>();
    const auto frameWords = static_cast<std::uint64_t>(std::max((*compiled).*privateMember(FrameWords{}), 0));
    holder->unitsPerState = WorkMeter::unitsPerState(frameWords);
    holder->unitsPerSearch = WorkMeter::unitsPerSearch(frameWords);
    holder->pattern = std::move(compiled);
    out.compiled_ = std::move(holder);
    return out;
}

namespace {

thread_local int tMeters = 0;
thread_local std::uint64_t tUnits = 0;
thread_local std::size_t tStackLimit = 0;  // bytes; 0 for the engine's own
// The count of units past which searches fail (WorkLimit); none while no limit is alive.
thread_local std::uint64_t tLimitEnd = UINT64_MAX;

// The engine's clock: the saved states between two of its ticks, as the ICU in use counts them. Measured
// once, through the engine's match callback: a search that saves states without end is stopped at its
// first tick, where the engine has just set its counter to the interval again; a fresh matcher starts
// from the same interval. None (0) when the two disagree or no tick comes: the meter then cannot count
// states, and every metered search fails.
std::uint64_t measuredStatesPerTick() {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(u"^(?:a|b)*c"), 0, parseError, status));
    if (U_FAILURE(status) || !pattern) return 0;
    // Far more characters than an interval of states: the loop saves at least one a character.
    const icu::UnicodeString text(static_cast<int32_t>(1) << 20, static_cast<UChar32>(u'a'), static_cast<int32_t>(1) << 20);
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return 0;
    const std::int32_t fresh = (*matcher).*privateMember(StatesToTick{});
    struct Tick {
        const icu::RegexMatcher* matcher;
        std::int32_t counter = -1;
    } tick{matcher.get()};
    const auto atTick = [](const void* context, int32_t) -> UBool {
        auto* t = static_cast<Tick*>(const_cast<void*>(context));
        t->counter = (*t->matcher).*privateMember(StatesToTick{});
        return false;  // stops the search
    };
    matcher->setTimeLimit(INT32_MAX, status);
    matcher->setMatchCallback(atTick, &tick, status);
    if (U_FAILURE(status)) return 0;
    (void)matcher->lookingAt(status);
    if (tick.counter <= 0 || tick.counter != fresh) return 0;
    return static_cast<std::uint64_t>(tick.counter);
}

std::uint64_t statesPerTick() {
    static const std::uint64_t interval = measuredStatesPerTick();
    return interval;
}

// The states a search is taken to save a unit of the text it may read, before the engine's clock shows
// what it saves: about what the key-value patterns save on the costliest lines the cost tests search.
constexpr std::uint64_t kStatesPerUnitAhead = 2;

// The count of units up to which a search may go on under the limit alive (WorkLimit), for a pattern
// whose saved state counts `unitsPerState`: room is left for the states it may save before the engine's
// clock next ticks. The engine tells of its states only at its ticks, an interval of states apart (each
// search begins a fresh one), so a search with `unitsAhead` units of text left to read is taken to save
// kStatesPerUnitAhead a unit of them, at most an interval: one that saves more is stopped at the tick that
// shows it, past the limit by less than an interval. The fewer units ahead, the higher the count.
std::uint64_t goesOnUpTo(std::uint64_t unitsPerState, std::uint64_t unitsAhead) {
    if (tLimitEnd == UINT64_MAX) return UINT64_MAX;
    const std::uint64_t states = unitsAhead > statesPerTick() ? statesPerTick() : std::min(statesPerTick(), kStatesPerUnitAhead * unitsAhead);
    const std::uint64_t room = states * unitsPerState;
    return tLimitEnd > room ? tLimitEnd - room : 0;
}

bool roomToGoOn(std::uint64_t unitsPerState, std::uint64_t unitsAhead) { return tUnits <= goesOnUpTo(unitsPerState, unitsAhead); }

// `unitsPerState`: the pattern's (Compiled::unitsPerState).
UBool countTick(const void* unitsPerState, int32_t) {
    const std::uint64_t units = *static_cast<const std::uint64_t*>(unitsPerState);
    tUnits += statesPerTick() * units;
    // A search that saved an interval of states may save another.
    return roomToGoOn(units, UINT64_MAX);
}

// The units of the states the matcher saved since its clock last ticked, not yet counted.
std::uint64_t statesSinceTick(const icu::RegexMatcher& matcher, const Regex::Compiled& compiled) {
    const std::int32_t toTick = matcher.*privateMember(StatesToTick{});
    if (toTick < 0 || static_cast<std::uint64_t>(toTick) >= statesPerTick()) return 0;
    return (statesPerTick() - static_cast<std::uint64_t>(toTick)) * compiled.unitsPerState;
}

// What the callback that counts places knows of a search: its pattern and matcher, the length of its
// text, and the count of units up to which its places may be tried without asking again (the room a
// search needs only shrinks as it goes on).
struct MeteredSearch {
    const Regex::Compiled* compiled;
    std::uint64_t textUnits;
    const icu::RegexMatcher* matcher = nullptr;
    std::uint64_t placesUpTo = 0;
};

// `search`: the search's MeteredSearch. A place is tried while the limit leaves room for it, the states
// the search saved at the places before it counted too: they are counted only at a tick or once the
// search ends, and a search of many places may save nearly an interval of them between two ticks.
UBool countPlace(const void* search, int64_t place) {
    auto* s = static_cast<MeteredSearch*>(const_cast<void*>(search));  // the matcher's own, which meter() gave it
    ++tUnits;
    if (s->placesUpTo == UINT64_MAX) return true;
    const std::uint64_t done = tUnits + statesSinceTick(*s->matcher, *s->compiled);
    if (done <= s->placesUpTo) return true;
    const std::uint64_t at = place < 0 ? 0 : static_cast<std::uint64_t>(place);
    s->placesUpTo = goesOnUpTo(s->compiled->unitsPerState, at < s->textUnits ? s->textUnits - at : 0);
    return done <= s->placesUpTo;
}

// Has a metered matcher count what it reads: its clock runs without a limit that could end a search.
// The matcher's making is counted here.
void meter(icu::RegexMatcher& matcher, const Regex::Compiled& compiled, MeteredSearch& search, UErrorCode& status) {
    if (tMeters == 0) return;
    if (statesPerTick() == 0) {
        status = U_REGEX_INTERNAL_ERROR;
        return;
    }
    tUnits += WorkMeter::kUnitsPerMatcher;
    matcher.setTimeLimit(INT32_MAX, status);
    matcher.setMatchCallback(countTick, &compiled.unitsPerState, status);
    matcher.setFindProgressCallback(countPlace, &search, status);
    if (tStackLimit != 0) matcher.setStackLimit(static_cast<int32_t>(std::min<std::size_t>(tStackLimit, INT32_MAX)), status);
}

// The states the matcher saved since its clock last ticked, charged to the meters: before it is reset
// or let go, which would lose them.
void chargeStatesSinceTick(const icu::RegexMatcher& matcher, const Regex::Compiled& compiled) {
    if (tMeters == 0) return;
    tUnits += statesSinceTick(matcher, compiled);
}

// The units a match spans, charged to the meters.
void chargeSpan(const icu::RegexMatcher& matcher, UErrorCode& status) {
    if (tMeters == 0) return;
    const std::int64_t start = matcher.start64(status), end = matcher.end64(status);
    if (U_SUCCESS(status) && end > start) tUnits += static_cast<std::uint64_t>(end - start);
}

SearchFailure failureOf(UErrorCode status) {
    switch (status) {
        case U_REGEX_STACK_OVERFLOW: return SearchFailure::stackOverflow;
        case U_REGEX_TIME_OUT:
        case U_REGEX_STOPPED_BY_CALLER: return SearchFailure::timeLimit;
        default: return SearchFailure::engineError;
    }
}

// Calls `search(matcher, status)` with a matcher of `pattern` on `text`, and answers what it answers, or
// why no matcher could be made.
template <class Search>
auto withMatcher(const Regex::Compiled* compiled, std::u16string_view text, Search search)
    -> decltype(search(std::declval<icu::RegexMatcher&>(), std::declval<UErrorCode&>())) {
    if (compiled == nullptr || !compiled->pattern) return SearchFailure::engineError;
    const icu::RegexPattern* const pattern = compiled->pattern.get();
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return SearchFailure::textTooLong;
    const icu::UnicodeString subject(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return failureOf(status);
    MeteredSearch metered{compiled, text.size(), matcher.get()};
    meter(*matcher, *compiled, metered, status);
    if (U_FAILURE(status)) return failureOf(status);
    return search(*matcher, status);
}

// Calls `visit(matcher, status)` for every match, left to right, until it answers false; answers the
// failure that ended the search early, if any.
template <class Visit>
std::optional<SearchFailure> forEachMatch(const Regex::Compiled* compiled, std::u16string_view text, Visit visit) {
    return withMatcher(compiled, text, [&](icu::RegexMatcher& matcher, UErrorCode& status) -> std::optional<SearchFailure> {
        std::size_t from = 0;  // where the search goes on
        while (true) {
            WorkMeter::charge(compiled->unitsPerSearch);
            if (!roomToGoOn(compiled->unitsPerState, text.size() - std::min(from, text.size()))) status = U_REGEX_TIME_OUT;
            if (U_FAILURE(status) || !matcher.find(status) || U_FAILURE(status)) break;
            from = static_cast<std::size_t>(std::max<std::int64_t>(matcher.end64(status), 0));
            chargeSpan(matcher, status);
            if (!visit(matcher, status) || U_FAILURE(status)) break;
        }
        chargeStatesSinceTick(matcher, *compiled);
        if (U_FAILURE(status)) return failureOf(status);
        return std::nullopt;
    });
}

Utf16Range rangeOf(int32_t start, int32_t end) { return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)}; }

// The matcher's current match with its groups, or none when the engine failed to give them.
std::optional<RegexMatch> matchOf(const icu::RegexMatcher& m, UErrorCode& status) {
    RegexMatch match;
    match.range = rangeOf(m.start(status), m.end(status));
    const int32_t groupCount = m.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groupCount));
    for (int32_t g = 1; g <= groupCount && U_SUCCESS(status); ++g) {
        const int32_t gs = m.start(g, status);
        const int32_t ge = m.end(g, status);
        match.groups.push_back(gs < 0 ? std::nullopt : std::optional<Utf16Range>(rangeOf(gs, ge)));
    }
    if (U_FAILURE(status)) return std::nullopt;
    return match;
}

// The match of `matcher` that starts where its region does, if there is one.
SearchOutcome<std::optional<RegexMatch>> matchHere(icu::RegexMatcher& matcher, const Regex::Compiled& compiled, UErrorCode& status) {
    WorkMeter::charge(compiled.unitsPerSearch);
    const std::int64_t ahead = matcher.regionEnd64() - matcher.regionStart64();
    if (!roomToGoOn(compiled.unitsPerState, ahead < 0 ? 0 : static_cast<std::uint64_t>(ahead))) return SearchFailure::timeLimit;
    const bool found = matcher.lookingAt(status);
    // A search at a place starts the clock again: its states are counted now.
    chargeStatesSinceTick(matcher, compiled);
    if (U_FAILURE(status)) return failureOf(status);
    if (!found) return std::optional<RegexMatch>{};
    chargeSpan(matcher, status);
    std::optional<RegexMatch> match = matchOf(matcher, status);
    if (U_FAILURE(status)) return failureOf(status);
    return match;
}

}  // namespace

WorkMeter::WorkMeter(std::size_t stackLimitBytes) : unitsFrom_(tUnits), stackLimitBefore_(tStackLimit) {
    ++tMeters;
    if (stackLimitBytes != 0) tStackLimit = stackLimitBytes;
}
WorkMeter::~WorkMeter() {
    --tMeters;
    tStackLimit = stackLimitBefore_;
}
std::uint64_t WorkMeter::units() const { return tUnits - unitsFrom_; }

WorkLimit::WorkLimit(std::uint64_t units) : endBefore_(tLimitEnd) {
    ++tMeters;
    tLimitEnd = std::min(tLimitEnd, units > UINT64_MAX - tUnits ? UINT64_MAX : tUnits + units);
}
WorkLimit::~WorkLimit() {
    --tMeters;
    tLimitEnd = endBefore_;
}
void WorkMeter::charge(std::uint64_t units) {
    if (tMeters != 0) tUnits += units;
}

void WorkLimit::throwIfPassed() {
    if (tLimitEnd != UINT64_MAX && tUnits > tLimitEnd) throw RegexSearchFailed(SearchFailure::timeLimit);
}

std::string_view describe(SearchFailure failure) {
    switch (failure) {
        case SearchFailure::stackOverflow: return "the backtracking stack ran out";
        case SearchFailure::timeLimit: return "the time limit ran out";
        case SearchFailure::textTooLong: return "the text is too long";
        case SearchFailure::engineError: return "the engine failed";
    }
    return "the engine failed";
}

RegexSearchFailed::RegexSearchFailed(SearchFailure failure)
    : std::runtime_error("regular expression search failed: " + std::string(describe(failure))), failure_(failure) {}

std::uint64_t Regex::unitsPerState() const { return compiled_ ? compiled_->unitsPerState : 0; }
std::uint64_t Regex::unitsPerSearch() const { return compiled_ ? compiled_->unitsPerSearch : 0; }

SearchOutcome<std::optional<RegexMatch>> Regex::matchAtStart(std::u16string_view text) const {
    return withMatcher(compiled_.get(), text,
                       [this](icu::RegexMatcher& matcher, UErrorCode& status) { return matchHere(matcher, *compiled_, status); });
}

SearchOutcome<std::vector<Utf16Range>> Regex::findAll(std::u16string_view text) const {
    std::vector<Utf16Range> out;
    const auto failure = forEachMatch(compiled_.get(), text,
                                      [&](const icu::RegexMatcher& m, UErrorCode& status) {
                                          const int32_t start = m.start(status);
                                          const int32_t end = m.end(status);
                                          if (U_SUCCESS(status)) out.push_back(rangeOf(start, end));
                                          return true;
                                      });
    if (failure) return *failure;
    return out;
}

SearchOutcome<std::vector<RegexMatch>> Regex::findAllMatches(std::u16string_view text) const {
    std::vector<RegexMatch> out;
    const auto failure = forEachMatch(
        compiled_.get(), text, [&](const icu::RegexMatcher& m, UErrorCode& status) {
            std::optional<RegexMatch> match = matchOf(m, status);
            if (match) out.push_back(std::move(*match));
            return true;
        });
    if (failure) return *failure;
    return out;
}

SearchOutcome<std::size_t> Regex::visitMatches(std::u16string_view text, const std::function<bool(const RegexMatch&)>& visit) const {
    std::size_t visited = 0;
    const auto failure = forEachMatch(compiled_.get(), text, [&](const icu::RegexMatcher& m, UErrorCode& status) {
        const std::optional<RegexMatch> match = matchOf(m, status);
        if (!match) return false;
        ++visited;
        return visit(*match);
    });
    if (failure) return *failure;
    return visited;
}

SearchOutcome<std::size_t> Regex::visitMatchesAtPlaces(std::u16string_view text, const std::function<std::size_t(std::size_t)>& nextPlace,
                                                       const std::function<bool(const RegexMatch&)>& visit) const {
    return withMatcher(compiled_.get(), text,
                       [&](icu::RegexMatcher& matcher, UErrorCode& status) -> SearchOutcome<std::size_t> {
                           const auto end = static_cast<int64_t>(text.size());
                           std::size_t visited = 0;
                           for (std::size_t from = 0; from <= text.size();) {
                               const std::size_t at = nextPlace(from);
                               if (at == std::u16string_view::npos || at > text.size()) break;
                               // A region from the place to the text's end, seen through: the match is the
                               // one a search finds first when it starts there.
                               matcher.region(static_cast<int64_t>(at), end, at, status);
                               matcher.useTransparentBounds(true);
                               matcher.useAnchoringBounds(false);
                               if (U_FAILURE(status)) return failureOf(status);
                               const SearchOutcome<std::optional<RegexMatch>> here = matchHere(matcher, *compiled_, status);
                               if (here.failed()) return *here.failure();
                               const std::optional<RegexMatch>& match = here.value();
                               if (!match) {
                                   from = at + 1;
                                   continue;
                               }
                               ++visited;
                               // An empty match moves the search on by one, as a search does.
                               from = match->range.end > at ? match->range.end : at + 1;
                               if (!visit(*match)) break;
                           }
                           return visited;
                       });
}

SearchOutcome<bool> Regex::matchesAnywhere(std::u16string_view text) const {
    bool found = false;
    const auto failure = forEachMatch(compiled_.get(), text,
                                      [&](const icu::RegexMatcher&, UErrorCode&) {
                                          found = true;
                                          return false;
                                      });
    if (failure) return *failure;
    return found;
}

SearchOutcome<std::size_t> Regex::replaceAll(std::u16string& text, std::u16string_view replacement) const {
    auto found = findAllMatches(text);
    if (found.failed()) return *found.failure();
    const std::vector<RegexMatch> matches = std::move(found).value();
    if (matches.empty()) return std::size_t{0};
    std::u16string out;
    out.reserve(text.size() + replacement.size() * matches.size());
    std::size_t at = 0;
    for (const RegexMatch& m : matches) {
        out.append(text, at, m.range.start - at);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char16_t c = replacement[i];
            if (c == u'$' && i + 1 < replacement.size() && replacement[i + 1] >= u'0' && replacement[i + 1] <= u'9') {
                const std::size_t group = static_cast<std::size_t>(replacement[i + 1] - u'0');
                ++i;
                if (group == 0) {
                    out.append(text, m.range.start, m.range.length());
                } else if (group <= m.groups.size() && m.groups[group - 1]) {
                    out.append(text, m.groups[group - 1]->start, m.groups[group - 1]->length());
                }
                continue;
            }
            out.push_back(c);
        }
        at = m.range.end;
    }
    out.append(text, at, std::u16string::npos);
    text = std::move(out);
    return matches.size();
}

std::string escapedForRegex(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#&~ ";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace qel::text
