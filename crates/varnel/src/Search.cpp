#include "Search.h"
#include "platform/concurrency/Thread.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <functional>
#include <thread>


namespace qel::varnel {

namespace {

// Our matcher gains nothing from long batches, and short ones raise the threshold sooner.
constexpr std::size_t kFuzzyBatch = 256;

int compareBytes(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The ranking's score weights; larger is better.
struct RankWeights {
    // The needle against the folded name.
    static constexpr std::int64_t exactName = 5000;
    static constexpr std::int64_t namePrefix = 4000;
    static constexpr std::int64_t wordStart = 3000;
    static constexpr std::int64_t nameSubstring = 2000;
    // The needle against a folder component of the name's location.
    static constexpr std::int64_t folderExact = 1560;
    static constexpr std::int64_t folderPrefix = 1540;
    static constexpr std::int64_t folderWordStart = 1520;
    static constexpr std::int64_t folderSubstring = 100;
    // Every file of a matching location, for a query of folder terms only.
    static constexpr std::int64_t foldersOnly = 1500;
    // A fuzzy match adds the matcher's score to this.
    static constexpr std::int64_t fuzzyName = 500;
    // A folder term against a location's components, less a penalty per component passed over.
    static constexpr std::int64_t termEqual = 60;
    static constexpr std::int64_t termPrefix = 40;
    static constexpr std::int64_t termInside = 20;
    static constexpr std::int64_t termScattered = 0;
    static constexpr std::int64_t termSkippedComponent = 30;
    // Penalties of the location: per level below the root, and for build and cache folders.
    static constexpr std::int64_t depth = 20;
    static constexpr std::int64_t noisyLocation = 500;
    // Recency of the file's modification.
    static constexpr std::int64_t modifiedToday = 300;
    static constexpr std::int64_t modifiedThisWeek = 200;
    static constexpr std::int64_t modifiedThisMonth = 100;
};

constexpr std::uint64_t kDayMs = 86'400'000;
constexpr std::uint64_t kWeekMs = 7 * kDayMs;
constexpr std::uint64_t kMonthMs = 30 * kDayMs;

std::int64_t kindBase(LiteralKind kind) {
    switch (kind) {
    case LiteralKind::ExactName: return RankWeights::exactName;
    case LiteralKind::NamePrefix: return RankWeights::namePrefix;
    case LiteralKind::WordStart: return RankWeights::wordStart;
    case LiteralKind::NameSubstring: return RankWeights::nameSubstring;
    }
    return 0;
}

bool startsWith(const CodePoints& text, const CodePoints& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool contains(const CodePoints& text, const CodePoints& part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end()) != text.end();
}

bool subsequence(const CodePoints& text, const CodePoints& part) {
    std::size_t i = 0;
    for (char32_t c : text) {
        if (i < part.size() && c == part[i]) ++i;
    }
    return i == part.size();
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// First case-blind occurrence of `needle` at or after `from`.
std::optional<std::size_t> findAsciiFold(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty() || hay.size() < needle.size()) return std::nullopt;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && asciiLower(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::nullopt;
}

struct FuzzyItem {
    Candidate candidate;
    std::optional<std::int64_t> fallback;
};

// Keeps the best `keep` candidates seen. Scans running side by side share a floor: once one of
// them holds `keep` candidates, the table's `keep`-th best scores at least their smallest, so a
// value below the highest such floor can be dropped by every scan.
class Collector {
public:
    explicit Collector(std::uint64_t keep, std::atomic<std::int64_t>* floor = nullptr)
        : keep_(std::max<std::uint64_t>(keep, 1)), floor_(floor) {}
    bool pruned(std::int64_t value) const { return value < bar_; }
    bool hasThreshold() const { return bar_ != INT64_MIN; }
    // Takes up what the other scans have reached.
    void follow() {
        if (floor_ != nullptr) bar_ = std::max(bar_, floor_->load(std::memory_order_relaxed));
    }
    void add(const Candidate& c) {
        candidates_.push_back(c);
        if (candidates_.size() >= std::max<std::uint64_t>(2 * keep_, 64)) rank();
    }
    void rank() {
        if (candidates_.size() > keep_) {
            auto middle = candidates_.begin() + static_cast<std::ptrdiff_t>(keep_);
            std::nth_element(candidates_.begin(), middle, candidates_.end(),
                             [](const Candidate& a, const Candidate& b) { return compareCandidates(a, b) < 0; });
            candidates_.erase(middle, candidates_.end());
        }
        if (candidates_.size() == keep_) {
            std::int64_t threshold = candidates_.front().score;
            for (const Candidate& c : candidates_) threshold = std::min(threshold, c.score);
            bar_ = std::max(bar_, threshold);
            if (floor_ != nullptr) {
                std::int64_t seen = floor_->load(std::memory_order_relaxed);
                while (seen < bar_ && !floor_->compare_exchange_weak(seen, bar_, std::memory_order_relaxed)) {
                }
                bar_ = std::max(bar_, seen);
            }
        }
    }
    std::vector<Candidate>& candidates() { return candidates_; }

private:
    std::uint64_t keep_;
    std::atomic<std::int64_t>* floor_;
    std::int64_t bar_ = INT64_MIN;  // values below it are dropped
    std::vector<Candidate> candidates_;
};

const MatchText& matchTextOf(std::string_view name, const FoldedText* folded) {
    thread_local MatchText m;
    normalizeQueryInto(name, folded, m);
    return m;
}

std::string_view haystackOf(std::string_view name, const FoldedText* folded) {
    return folded ? std::string_view(folded->text) : name;
}

}  // namespace

int compareCandidates(const Candidate& a, const Candidate& b) {
    return compareSearchCandidates({a.root, a.location, a.name, a.score, a.modified, a.nameChars},
                                   {b.root, b.location, b.name, b.score, b.modified, b.nameChars});
}

int compareSearchCandidates(const SearchCandidate& a, const SearchCandidate& b) {
    if (a.score != b.score) return a.score > b.score ? -1 : 1;
    if (a.modified != b.modified) return a.modified > b.modified ? -1 : 1;
    if (a.lengthKey != b.lengthKey) return a.lengthKey < b.lengthKey ? -1 : 1;
    if (int c = compareBytes(a.rootKey, b.rootKey)) return c;
    if (int c = compareBytes(a.directory, b.directory)) return c;
    return compareBytes(a.fileName, b.fileName);
}

std::optional<std::int64_t> scoreNameMatch(const CodePoints& needle, std::string_view text) {
    if (needle.empty()) return std::nullopt;
    std::optional<FoldedText> folded;
    if (!isAsciiText(text)) folded = foldText(text);
    auto match = foldName(needle, normalizeQuery(text, folded ? &*folded : nullptr));
    if (!match) return std::nullopt;
    switch (match->kind) {
    case LiteralKind::ExactName: return RankWeights::folderExact;
    case LiteralKind::NamePrefix: return RankWeights::folderPrefix;
    case LiteralKind::WordStart: return RankWeights::folderWordStart;
    case LiteralKind::NameSubstring: return RankWeights::folderSubstring;
    }
    return std::nullopt;
}

std::string_view fuzzyHaystack(std::string_view text, const CodePoints& needleText) {
    std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return text;
    std::string_view stem = text.substr(0, dot);
    std::string_view ext = text.substr(dot + 1);
    if (isAsciiText(text)) {
        // The common case, on bytes.
        // The extension holds no ".": any separator in it is white space, "-" or "_".
        if (std::all_of(stem.begin(), stem.end(), isSeparatorByte) || std::any_of(ext.begin(), ext.end(), isSeparatorByte)) {
            return text;
        }
        if (needleText.size() > ext.size()) {
            bool endsWithExt = true;
            for (std::size_t i = 0; i < ext.size() && endsWithExt; ++i) {
                endsWithExt = needleText[needleText.size() - ext.size() + i] == static_cast<char32_t>(asciiLower(ext[i]));
            }
            if (endsWithExt) return text;
        }
        return stem;
    }
    CodePoints stemChars = decodeUtf8(stem);
    if (std::all_of(stemChars.begin(), stemChars.end(), [](char32_t c) { return isSeparator(c); })) return text;
    CodePoints extChars = decodeUtf8(ext);
    if (std::any_of(extChars.begin(), extChars.end(), [](char32_t c) { return isSeparator(c); })) return text;
    CodePoints extLower;
    for (char32_t c : extChars) appendLowercase(c, extLower);
    if (needleText.size() > extLower.size() &&
        std::equal(extLower.begin(), extLower.end(), needleText.end() - static_cast<std::ptrdiff_t>(extLower.size()))) {
        return text;
    }
    return stem;
}

std::vector<MatchRange> rangesFromPositions(std::vector<std::uint32_t> positions, const FoldedText* folded) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<MatchRange> ranges;
    std::vector<std::uint32_t> starts;  // byte start of each folded character
    if (folded != nullptr) {
        const std::string& t = folded->text;
        for (std::uint32_t i = 0; i < t.size(); ++i) {
            if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) starts.push_back(i);
        }
    }
    for (std::uint32_t p : positions) {
        MatchRange r{p, p + 1};
        if (folded != nullptr) {
            auto it = std::upper_bound(starts.begin(), starts.end(), p);
            if (it == starts.begin()) continue;
            std::size_t i = static_cast<std::size_t>(it - starts.begin()) - 1;
            if (i >= folded->offsets.size()) continue;
            r.from = folded->offsets[i];
            r.to = folded->total;
            for (std::size_t k = i + 1; k < folded->offsets.size(); ++k) {
                if (folded->offsets[k] > r.from) {
                    r.to = folded->offsets[k];
                    break;
                }
            }
        }
        if (!ranges.empty() && r.from <= ranges.back().to) {
            ranges.back().to = std::max(ranges.back().to, r.to);
        } else {
            ranges.push_back(r);
        }
    }
    return ranges;
}

std::optional<std::string> resolveHitPath(const std::vector<RootLabel>& roots, std::string_view root,
                                          std::string_view displayPath) {
    const RootLabel* found = nullptr;
    for (const RootLabel& r : roots) {
        if (r.path == root) {
            found = &r;
            break;
        }
    }
    if (found == nullptr) return std::nullopt;
    std::string_view rest = displayPath;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (!found->label.empty() && rest.substr(0, found->label.size()) == found->label) {
        rest.remove_prefix(found->label.size());
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    }
    std::string path = found->path;
    if (rest.empty()) return path;
    if (path.empty() || path.back() != '/') path += '/';
    path += rest;
    return path;
}

std::string fnv1aHex(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

namespace {

// The query's fixed inputs, shared read-only by every scanning thread.
struct QueryContext {
    const SearchRequest& request;
    const QueryPattern& pattern;
    std::uint64_t nowMs = 0;
    std::string needleUtf8;        // the needle with its spaces, to find it inside folded locations
    CodePoints needleTextChars;    // the needle without spaces, for the fuzzy haystack rule
    FuzzyMatcherSet matchers;
    const FuzzyMatcher* matcher = nullptr;
    // Pruning bounds: the most each stage can add to a file's partial score (location, depth and
    // recency). The matcher's part grows with the needle (about 20 a letter), so none is fixed.
    // A fuzzy match: 500 plus the matcher's maxScore, which no haystack passes. For a haystack that
    // does not begin with the needle's first character (fuzzyFirst, when it is ASCII), the first
    // needle character cannot take the prefix bonus.
    std::int64_t fuzzyBound = 0;
    std::int64_t fuzzyBoundOtherStart = 0;
    char fuzzyFirst = 0;
    // The fallback stage gives a folder match (folderExact at best) or a fuzzy match.
    std::int64_t fallbackBound = RankWeights::folderExact;
    // A name the needle does not begin: a literal match further on is a word start at best, and
    // the fallback stage gives what it gives.
    std::int64_t offStartBound = RankWeights::wordStart;
    // Any stage: an exact name, every file of a folders-only query, or a fuzzy match.
    std::int64_t bestGain = RankWeights::exactName;
    bool emptyQuery = false;
    bool foldersOnly = false;
    std::uint32_t needlePairs = 0;  // of the ASCII needle, folded to 32 bits as the names' are
    std::uint64_t needlePairs64 = 0;  // the same, as locations keep them
    std::uint64_t needleHeadBit = 0;  // LocationEntry::headBit of the ASCII needle's first letter

    explicit QueryContext(const SearchRequest& r) : request(r), pattern(r.pattern) {
        nowMs = r.now.seconds > UINT64_MAX / 1000 ? UINT64_MAX : r.now.seconds * 1000;
        nowMs += r.now.nanos / 1000000;
        needleUtf8 = encodeUtf8(pattern.needle);
        needleTextChars = decodeUtf8(pattern.needleText);
        if (needleTextChars.size() >= 2) {
            QueryTerm term;
            term.sourceText = pattern.needleText;
            term.matchText = pattern.needleText;
            matchers = buildMatcherSet({term}, FuzzyConfig{});
        }
        matcher = matchers.empty() ? nullptr : &matchers.matchers.front();
        if (matcher != nullptr) {
            fuzzyBound = RankWeights::fuzzyName + matcher->maxScore();
            fuzzyBoundOtherStart = RankWeights::fuzzyName + matcher->maxScore(false);
            if (matcher->first() < 0x80) fuzzyFirst = static_cast<char>(matcher->first());
            fallbackBound = std::max(fallbackBound, fuzzyBound);
        }
        offStartBound = std::max(offStartBound, fallbackBound);
        if (pattern.asciiNeedle) {
            const std::uint64_t pairs = asciiPairMask(*pattern.asciiNeedle);
            needlePairs = static_cast<std::uint32_t>(pairs | (pairs >> 32));
            needlePairs64 = pairs;
            if (!pattern.asciiNeedle->empty()) {
                needleHeadBit = LocationEntry::headBit(static_cast<unsigned char>((*pattern.asciiNeedle)[0]));
            }
        }
        emptyQuery = pattern.needle.empty() && pattern.locationTerms.empty();
        foldersOnly = pattern.needle.empty() && !pattern.locationTerms.empty();
        if (foldersOnly) bestGain = RankWeights::foldersOnly;
        bestGain = std::max(bestGain, fuzzyBound);
    }
};

std::int64_t recencyBonus(std::uint64_t nowMs, std::uint64_t modifiedSeconds) {
    std::uint64_t modifiedMs = modifiedSeconds > UINT64_MAX / 1000 ? UINT64_MAX : modifiedSeconds * 1000;
    std::uint64_t age = nowMs > modifiedMs ? nowMs - modifiedMs : 0;
    if (age <= kDayMs) return RankWeights::modifiedToday;
    if (age <= kWeekMs) return RankWeights::modifiedThisWeek;
    if (age <= kMonthMs) return RankWeights::modifiedThisMonth;
    return 0;
}

std::vector<CodePoints> folderComponents(std::string_view folded) {
    std::vector<CodePoints> components;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = folded.find('/', start);
        components.push_back(decodeUtf8(folded.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)));
        if (slash == std::string_view::npos) return components;
        start = slash + 1;
    }
}

// How a location term matches one folder component, or nothing.
std::optional<std::int64_t> termValue(const CodePoints& component, const CodePoints& term) {
    if (component == term) return RankWeights::termEqual;
    if (startsWith(component, term)) return RankWeights::termPrefix;
    if (contains(component, term)) return RankWeights::termInside;
    if (subsequence(component, term)) return RankWeights::termScattered;
    return std::nullopt;
}

// The location's score from the query's folder terms, taken last to first, each matching the
// deepest component above the previous term's; nothing when a term matches no component.
std::optional<std::int64_t> locationTermsScore(const QueryPattern& pattern, const LocationEntry& location) {
    if ((pattern.locationMask & ~location.charMask) != 0) return std::nullopt;
    const std::vector<CodePoints> components = folderComponents(location.folded);
    std::size_t bound = components.size();
    std::int64_t score = 0;
    for (auto term = pattern.locationTerms.rbegin(); term != pattern.locationTerms.rend(); ++term) {
        bool found = false;
        for (std::size_t index = bound; index-- > 0;) {
            auto value = termValue(components[index], *term);
            if (!value) continue;
            score += *value - RankWeights::termSkippedComponent * static_cast<std::int64_t>(bound - 1 - index);
            bound = index;
            found = true;
            break;
        }
        if (!found) return std::nullopt;
    }
    return score;
}

// The best folder-component match of the needle in a location key.
std::optional<std::int64_t> folderMatchValue(const CodePoints& needle, std::string_view key) {
    std::optional<std::int64_t> best;
    while (!key.empty() && key.front() == '/') key.remove_prefix(1);
    std::size_t start = 0;
    while (true) {
        std::size_t slash = key.find('/', start);
        auto value = scoreNameMatch(needle, key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (value && (!best || *value > *best)) best = value;
        if (slash == std::string_view::npos) return best;
        start = slash + 1;
    }
}

// The most the name stage can give an ASCII text (a name, or a folded name that folding left
// ASCII) for an ASCII needle, read from the raw bytes, or nothing when the needle does not occur.
// The needle holds no separator, so it occurs in the folded form exactly where it occurs in the
// bytes. At the first letter it is the exact name only when a separator or the end follows it.
// With `atStartOnly`, an occurrence further on counts as none.
std::optional<std::int64_t> asciiNameBound(std::string_view text, std::string_view asciiNeedle, bool atStartOnly) {
    std::size_t p = 0;
    while (p < text.size() && isSeparatorByte(text[p])) ++p;
    std::optional<std::size_t> at;
    if (atStartOnly) {
        if (text.size() - p < asciiNeedle.size()) return std::nullopt;
        for (std::size_t k = 0; k < asciiNeedle.size(); ++k) {
            if (asciiLower(text[p + k]) != asciiNeedle[k]) return std::nullopt;
        }
        at = p;
    } else {
        at = findAsciiFold(text, asciiNeedle, p);
    }
    if (!at) return std::nullopt;
    if (*at != p) return RankWeights::wordStart;
    const std::size_t end = p + asciiNeedle.size();
    return end == text.size() || isSeparatorByte(text[end]) ? RankWeights::exactName : RankWeights::namePrefix;
}

void prefetchNames(const LocationSummary& s) {
    const char* records = reinterpret_cast<const char*>(s.records);
    const std::size_t bytes = std::min<std::size_t>(std::size_t{s.names} * sizeof(LocationEntry::Record), 512);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(records + at);
    __builtin_prefetch(s.arena);
    __builtin_prefetch(s.heads);
}

// Where the scans take their next run of locations: one index over every root's summaries.
class LocationQueue {
public:
    explicit LocationQueue(const NamesTable& table) : table_(table) {
        for (const RootNames& root : table.roots) {
            ends_.push_back(total_ += root.summaries.size());
        }
    }
    std::size_t total() const { return total_; }
    // Calls `each(root, summary)` for the locations of the next run; false when none is left. The
    // entries of locations that `wanted` lets through are fetched ahead.
    template <class W, class F>
    bool next(W&& wanted, F&& each) {
        const std::size_t from = next_.fetch_add(kRun, std::memory_order_relaxed);
        if (from >= total_) return false;
        const std::size_t to = std::min(total_, from + kRun);
        std::size_t root = 0;
        while (ends_[root] <= from) ++root;
        for (std::size_t i = from; i < to;) {
            while (ends_[root] <= i) ++root;
            const RootNames& r = table_.roots[root];
            const std::size_t first = ends_[root] - r.summaries.size();
            const std::size_t last = std::min(to, ends_[root]) - first;
            // The entries and their names are scattered: ask for them some locations ahead.
            for (std::size_t local = i - first; local < last; ++local) {
                if (local + 4 < r.summaries.size() && wanted(r.summaries[local + 4])) prefetchNames(r.summaries[local + 4]);
                if (wanted(r.summaries[local])) each(r, r.summaries[local]);
            }
            i = first + last;
        }
        return true;
    }

private:
    static constexpr std::size_t kRun = 256;
    const NamesTable& table_;
    std::vector<std::size_t> ends_;
    std::size_t total_ = 0;
    std::atomic<std::size_t> next_{0};
};

// Scores the names of some locations into its own collector; one per scanning thread.
class NameScan {
public:
    NameScan(const QueryContext& context, std::atomic<std::int64_t>* floor)
        : q_(context), collector_(context.request.budget, floor) {}

    // Whether the location's summary lets it be visited in this pass.
    bool wanted(const LocationSummary& summary, bool today) const {
        if (q_.pattern.shortQuery && (summary.noisy || summary.hidden)) return false;
        if (q_.request.recentOnly && summary.newest < q_.request.recentCutoff) return false;
        // Every file of an empty query scores 0: one pass does.
        if (q_.emptyQuery) return today;
        // A location is visited once, whole: its records are read once.
        return modifiedToday(summary.newest) == today;
    }

    // The names of one location.
    void scanLocation(const RootNames& root, const LocationSummary& summary) {
        collector_.follow();
        if (q_.emptyQuery) {
            if (!collector_.pruned(0)) scanEmpty(root, summary);
            return;
        }
        const LocationEntry& location = *summary.entry;
        // The most any name of the location can reach: names that miss a needle character can
        // only be found through the folder.
        const bool folderPossible = q_.pattern.locationTerms.empty() && !q_.pattern.needle.empty() &&
                                    (q_.pattern.needleMask & ~summary.charMask) == 0;
        std::int64_t gain = q_.bestGain;
        if (!q_.foldersOnly && (q_.pattern.needleMask & ~summary.namesMask) != 0) {
            if (!folderPossible) return;
            gain = RankWeights::folderExact;
        }
        const std::int64_t penalty = RankWeights::depth * static_cast<std::int64_t>(summary.depth) +
                                     (summary.noisy ? RankWeights::noisyLocation : 0);
        const std::int64_t newestBonus = recencyBonus(q_.nowMs, summary.newest);
        std::int64_t locationScore = 0;
        if (!q_.pattern.locationTerms.empty()) {
            if ((q_.pattern.locationMask & ~summary.charMask) != 0) return;
            // Each term adds at most an equal component's value: bound the location before matching.
            const std::int64_t bestTerms = RankWeights::termEqual * static_cast<std::int64_t>(q_.pattern.locationTerms.size());
            if (collector_.pruned(bestTerms - penalty + newestBonus + gain)) return;
            auto score = locationTermsScore(q_.pattern, location);
            if (!score) return;
            locationScore = *score;
        }
        const std::int64_t base = locationScore - penalty;
        if (collector_.pruned(base + newestBonus + gain)) return;
        // When nothing but a match at the first letter could be kept, only names that begin with
        // the needle's first letter (or whose head is unknown) are left.
        const bool startOnly = q_.needleHeadBit != 0 && !q_.foldersOnly &&
                               collector_.pruned(base + newestBonus + q_.offStartBound);
        if (startOnly && (summary.headsMask & (q_.needleHeadBit | LocationEntry::headBit(0))) == 0) return;
        // A needle without separators occurs in an ASCII folded location only where its letter pairs do.
        const bool pairsPossible = !q_.pattern.asciiNeedle || (q_.needlePairs64 & ~summary.pairMask) == 0;
        LocationState state{root, summary,
                            folderPossible && pairsPossible && location.folded.find(q_.needleUtf8) != std::string::npos, base};
        if (gain == RankWeights::folderExact && !state.hasNeedle) return;
        const LocationEntry::Record* records = summary.records;
        const char first = startOnly ? (*q_.pattern.asciiNeedle)[0] : 0;
        for (std::size_t i = 0, count = summary.names; i < count; ++i) {
            if (startOnly && summary.heads[i] != first && summary.heads[i] != 0) continue;
            const LocationEntry::Record& r = records[i];
            const std::uint64_t modified = LocationEntry::timeIn(summary.arena, r);
            if (q_.request.recentOnly && modified < q_.request.recentCutoff) continue;
            const std::int64_t partial = base + recencyBonus(q_.nowMs, modified);
            if (collector_.pruned(partial + gain)) continue;
            if (q_.foldersOnly) {
                addUnlessPruned(state, r, partial + RankWeights::foldersOnly);
                continue;
            }
            scoreName(state, r, partial);
        }
    }

    // Runs the fuzzy stage on what is still queued, and gives the kept candidates.
    std::vector<Candidate> finish() {
        if (q_.matcher != nullptr) fuzzySearch();
        return std::move(collector_.candidates());
    }

private:
    struct LocationState {
        const RootNames& root;
        const LocationSummary& summary;
        bool hasNeedle;
        std::int64_t base;  // location score less the depth and noise penalties
        bool folderComputed = false;
        std::optional<std::int64_t> folderValue;
    };

    bool modifiedToday(std::uint64_t modified) const {
        return recencyBonus(q_.nowMs, modified) == RankWeights::modifiedToday;
    }

    Candidate candidateOf(const LocationState& state, const LocationEntry::Record& r) const {
        const LocationEntry& location = *state.summary.entry;
        Candidate c;
        c.root = state.root.root;
        c.location = *state.summary.key;
        c.name = LocationEntry::nameIn(state.summary.arena, r);
        c.modified = LocationEntry::timeIn(state.summary.arena, r);
        c.folded = (r.length & LocationEntry::kFoldedFlag) != 0 ? location.foldedOf(r) : nullptr;
        c.nameChars = c.folded ? c.folded->total : static_cast<std::uint32_t>(std::min<std::size_t>(c.name.size(), UINT32_MAX));
        return c;
    }

    // Every recent name scores 0; only the order among them counts.
    void scanEmpty(const RootNames& root, const LocationSummary& summary) {
        LocationState state{root, summary, false, 0};
        const LocationEntry::Record* records = summary.records;
        for (std::size_t i = 0, count = summary.names; i < count; ++i) {
            if (q_.request.recentOnly && LocationEntry::timeIn(summary.arena, records[i]) < q_.request.recentCutoff) continue;
            addUnlessPruned(state, records[i], 0);
        }
    }

    void scoreName(LocationState& state, const LocationEntry::Record& r, std::int64_t partial) {
        const bool passedMask = (q_.pattern.needleMask & ~r.charMask) == 0;
        // A name missing a needle character has only its folder left.
        if (!passedMask && !state.hasNeedle) return;
        const LocationEntry& location = *state.summary.entry;
        const FoldedText* folded = (r.length & LocationEntry::kFoldedFlag) != 0 ? location.foldedOf(r) : nullptr;
        bool literal = passedMask;
        if (literal && q_.pattern.asciiNeedle) {
            std::string_view text = folded ? std::string_view(folded->text) : LocationEntry::nameIn(state.summary.arena, r);
            // A pair mask of every bit is how a name not ASCII is stored (rarely an ASCII one).
            if (!folded || r.pairMask != UINT32_MAX || isAsciiText(text)) {
                // Only a match at the first letter may be left: the name's other ways are pruned.
                const bool atStartOnly = collector_.pruned(partial + q_.offStartBound);
                std::optional<std::int64_t> bound;
                const char head = LocationEntry::headOf(r);
                if ((q_.needlePairs & ~r.pairMask) == 0 && !(atStartOnly && head != 0 && head != (*q_.pattern.asciiNeedle)[0])) {
                    bound = asciiNameBound(text, *q_.pattern.asciiNeedle, atStartOnly);
                }
                if (!bound) {
                    if (atStartOnly) return;
                    literal = false;
                } else if (collector_.pruned(partial + *bound)) {
                    return;  // the needle occurs, so the name matches literally, at most by `bound`
                }
            }
        }
        if (literal) {
            if (auto match = foldName(q_.pattern.needle, matchTextOf(LocationEntry::nameIn(state.summary.arena, r), folded))) {
                Candidate c = candidateOf(state, r);
                c.match = CandidateMatch::Name;
                c.range = {match->from, match->to};
                addUnlessPruned(c, partial + kindBase(match->kind));
                return;
            }
        }
        fallback(state, r, partial, passedMask);
    }

    // A name the needle does not literally match: its folder, or the fuzzy matcher.
    void fallback(LocationState& state, const LocationEntry::Record& r, std::int64_t partial, bool passedMask) {
        if (collector_.pruned(partial + q_.fallbackBound)) return;
        if (!state.folderComputed) {
            state.folderComputed = true;
            if (state.hasNeedle) state.folderValue = folderMatchValue(q_.pattern.needle, *state.summary.key);
        }
        if (state.folderValue && *state.folderValue >= RankWeights::folderWordStart) {
            addUnlessPruned(state, r, partial + *state.folderValue);
            return;
        }
        std::optional<std::int64_t> fallbackScore;
        if (state.folderValue) fallbackScore = partial + RankWeights::folderSubstring;
        if (passedMask && q_.matcher != nullptr) {
            const char head = LocationEntry::headOf(r);
            const bool otherStart = q_.fuzzyFirst != 0 && head != 0 && head != q_.fuzzyFirst;
            if (collector_.pruned(partial + (otherStart ? q_.fuzzyBoundOtherStart : q_.fuzzyBound))) return;
            Candidate c = candidateOf(state, r);
            c.score = partial;
            batch_.push_back({c, fallbackScore});
            // Small batches until the scan has a threshold, so that one comes soon.
            if (batch_.size() >= kFuzzyBatch) fuzzySearch();
        } else if (fallbackScore) {
            addUnlessPruned(state, r, *fallbackScore);
        }
    }

    void addUnlessPruned(const LocationState& state, const LocationEntry::Record& r, std::int64_t score) {
        if (collector_.pruned(score)) return;
        Candidate c = candidateOf(state, r);
        c.score = score;
        collector_.add(c);
    }

    void addUnlessPruned(Candidate& c, std::int64_t score) {
        if (collector_.pruned(score)) return;
        c.score = score;
        collector_.add(c);
    }

    void fuzzySearch() {
        if (batch_.empty()) return;
        std::vector<std::string_view> haystacks;
        haystacks.reserve(batch_.size());
        for (const FuzzyItem& item : batch_) {
            haystacks.push_back(fuzzyHaystack(haystackOf(item.candidate.name, item.candidate.folded), q_.needleTextChars));
        }
        std::vector<bool> matched(batch_.size(), false);
        for (const FuzzyMatcher::Scored& s : q_.matcher->matchList(haystacks)) {
            matched[s.index] = true;
            Candidate c = batch_[s.index].candidate;
            c.match = CandidateMatch::Fuzzy;
            addUnlessPruned(c, c.score + RankWeights::fuzzyName + s.score);
        }
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            if (matched[i] || !batch_[i].fallback) continue;
            Candidate c = batch_[i].candidate;
            c.match = CandidateMatch::None;
            addUnlessPruned(c, *batch_[i].fallback);
        }
        batch_.clear();
        collector_.rank();
    }

    const QueryContext& q_;
    Collector collector_;
    std::vector<FuzzyItem> batch_;
};

// Below this many names one thread scans the table; above it the work is split.
constexpr std::size_t kNamesPerThread = 100000;
constexpr std::size_t kMaxScanThreads = 4;

// Each scan's kept candidates hold that scan's best `keep`; the best `keep` of their union are the
// best of the whole table.
// The locations holding files modified today go first: those files score the most, so the
// threshold they set early prunes more of the rest.
std::vector<Candidate> scanTable(const QueryContext& context, const NamesTable& table, std::size_t threads,
                                 const ThreadStarter& startThread) {
    LocationQueue todayQueue(table);
    LocationQueue queue(table);
    std::size_t parts = threads;
    if (parts == 0) {
        std::size_t names = 0;
        for (const RootNames& root : table.roots) {
            for (const LocationSummary& s : root.summaries) names += s.names;
        }
        parts = std::min<std::size_t>({kMaxScanThreads, std::max<std::size_t>(1, names / kNamesPerThread),
                                       std::max(1u, std::thread::hardware_concurrency())});
    }
    std::atomic<std::int64_t> floor{INT64_MIN};
    std::vector<std::vector<Candidate>> kept(parts);
    auto scanPart = [&](std::size_t i) {
        NameScan scan(context, &floor);
        for (bool today : {true, false}) {
            LocationQueue& q = today ? todayQueue : queue;
            while (q.next([&](const LocationSummary& s) { return scan.wanted(s, today); },
                          [&](const RootNames& root, const LocationSummary& s) { scan.scanLocation(root, s); })) {
            }
        }
        kept[i] = scan.finish();
    };
    concurrency::runShares(startThread, "varnel-query", parts, scanPart);
    Collector merged(context.request.budget);
    for (const auto& part : kept) {
        for (const Candidate& c : part) merged.add(c);
    }
    merged.rank();
    return std::move(merged.candidates());
}

void sortCandidates(std::vector<Candidate>& ranked) {
    if (ranked.size() <= 20) {
        for (std::size_t i = 1; i < ranked.size(); ++i) {
            for (std::size_t j = i; j > 0 && compareCandidates(ranked[j], ranked[j - 1]) < 0; --j) {
                std::swap(ranked[j], ranked[j - 1]);
            }
        }
    } else {
        std::sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) { return compareCandidates(a, b) < 0; });
    }
}

std::optional<QueryHit> makeHit(const QueryContext& context, const Candidate& c) {
    std::string display = std::string(c.location) + "/" + std::string(c.name);
    auto path = resolveHitPath(context.request.roots, c.root, display);
    if (!path) return std::nullopt;
    QueryHit hit;
    hit.path = std::move(*path);
    hit.name = c.name;
    std::string_view location = c.location;
    while (!location.empty() && location.front() == '/') location.remove_prefix(1);
    hit.location = location;
    hit.score = c.score;
    if (c.match == CandidateMatch::Name) {
        hit.matches.push_back(c.range);
    } else if (c.match == CandidateMatch::Fuzzy && context.matcher != nullptr) {
        if (auto positions = context.matcher->positions(fuzzyHaystack(haystackOf(c.name, c.folded), context.needleTextChars))) {
            hit.matches = rangesFromPositions(std::move(*positions), c.folded);
        }
    }
    hit.modifiedAt = c.modified > UINT64_MAX / 1000 ? UINT64_MAX : c.modified * 1000;
    return hit;
}

}  // namespace

std::vector<QueryHit> runQuery(const SearchRequest& request, const NamesTable& table, std::size_t scanThreads,
                               const ThreadStarter& startThread) {
    const QueryContext context(request);
    std::vector<Candidate> ranked = scanTable(context, table, scanThreads, startThread);
    sortCandidates(ranked);
    std::vector<QueryHit> hits;
    hits.reserve(ranked.size());
    for (const Candidate& c : ranked) {
        if (auto hit = makeHit(context, c)) hits.push_back(std::move(*hit));
    }
    return hits;
}

}  // namespace qel::varnel
