#include "Search.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace qel::varnel {

namespace {

constexpr std::size_t kFuzzyBatch = 4096;

int compareBytes(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int64_t kindBase(LiteralKind kind) {
    switch (kind) {
    case LiteralKind::ExactName: return 5000;
    case LiteralKind::NamePrefix: return 4000;
    case LiteralKind::WordStart: return 3000;
    case LiteralKind::NameSubstring: return 2000;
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

bool isSkippable(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == '-' || c == '.' || c == '_'; }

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

class Collector {
public:
    explicit Collector(std::uint64_t keep) : keep_(std::max<std::uint64_t>(keep, 1)) {}
    bool pruned(std::int64_t value) const { return full_ && value < threshold_; }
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
            full_ = true;
            threshold_ = candidates_.front().score;
            for (const Candidate& c : candidates_) threshold_ = std::min(threshold_, c.score);
        }
    }
    std::vector<Candidate>& candidates() { return candidates_; }

private:
    std::uint64_t keep_;
    bool full_ = false;
    std::int64_t threshold_ = 0;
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
    case LiteralKind::ExactName: return 1560;
    case LiteralKind::NamePrefix: return 1540;
    case LiteralKind::WordStart: return 1520;
    case LiteralKind::NameSubstring: return 100;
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
        if (std::all_of(stem.begin(), stem.end(), [](char c) { return isSkippable(c); })) return text;
        for (char c : ext) {
            if (c == '-' || c == '_' || c == ' ' || (c >= 0x09 && c <= 0x0D)) return text;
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
    for (char32_t c : extChars) {
        if (isWhiteSpace(c) || c == '-' || c == '_') return text;
    }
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

std::vector<QueryHit> runQuery(const SearchRequest& request, const NamesTable& table) {
    const QueryPattern& pattern = request.pattern;
    std::uint64_t nowMs = request.now.seconds > UINT64_MAX / 1000 ? UINT64_MAX : request.now.seconds * 1000;
    nowMs += request.now.nanos / 1000000;
    Collector collector(request.budget);
    const std::string needleUtf8 = encodeUtf8(pattern.needle);
    const CodePoints needleTextChars = decodeUtf8(pattern.needleText);
    FuzzyMatcherSet matchers;
    if (needleTextChars.size() >= 2) {
        QueryTerm term;
        term.sourceText = pattern.needleText;
        term.matchText = pattern.needleText;
        matchers = buildMatcherSet({term}, FuzzyConfig{});
    }
    const FuzzyMatcher* matcher = matchers.empty() ? nullptr : &matchers.matchers.front();
    const bool emptyQuery = pattern.needle.empty() && pattern.locationTerms.empty();
    const bool foldersOnly = pattern.needle.empty() && !pattern.locationTerms.empty();
    std::vector<FuzzyItem> batch;

    auto fuzzySearch = [&] {
        if (batch.empty()) return;
        std::vector<std::string_view> haystacks;
        haystacks.reserve(batch.size());
        for (const FuzzyItem& item : batch) haystacks.push_back(fuzzyHaystack(haystackOf(item.candidate.name, item.candidate.folded), needleTextChars));
        std::vector<bool> matched(batch.size(), false);
        for (const FuzzyMatcher::Scored& s : matcher->matchList(haystacks)) {
            FuzzyItem& item = batch[s.index];
            matched[s.index] = true;
            std::int64_t score = item.candidate.score + 500 + s.score;
            if (collector.pruned(score)) continue;
            Candidate c = item.candidate;
            c.score = score;
            c.match = CandidateMatch::Fuzzy;
            collector.add(c);
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (matched[i] || !batch[i].fallback) continue;
            if (collector.pruned(*batch[i].fallback)) continue;
            Candidate c = batch[i].candidate;
            c.score = *batch[i].fallback;
            c.match = CandidateMatch::None;
            collector.add(c);
        }
        batch.clear();
    };

    for (const RootNames& root : table.roots) {
        for (const auto& [key, location] : root.locations) {
            if (pattern.shortQuery && (location.noisy || location.hidden)) continue;
            std::int64_t locationScore = 0;
            bool locationHasNeedle = false;
            if (!pattern.locationTerms.empty()) {
                if ((pattern.locationMask & ~location.charMask) != 0) continue;
                std::vector<CodePoints> components;
                {
                    std::string_view folded = location.folded;
                    std::size_t start = 0;
                    while (true) {
                        std::size_t slash = folded.find('/', start);
                        components.push_back(decodeUtf8(folded.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)));
                        if (slash == std::string_view::npos) break;
                        start = slash + 1;
                    }
                }
                std::size_t bound = components.size();
                bool accepted = true;
                for (auto term = pattern.locationTerms.rbegin(); term != pattern.locationTerms.rend(); ++term) {
                    bool found = false;
                    for (std::size_t index = bound; index-- > 0;) {
                        const CodePoints& comp = components[index];
                        int value;
                        if (comp == *term) {
                            value = 60;
                        } else if (startsWith(comp, *term)) {
                            value = 40;
                        } else if (contains(comp, *term)) {
                            value = 20;
                        } else if (subsequence(comp, *term)) {
                            value = 0;
                        } else {
                            continue;
                        }
                        locationScore += value - 30 * static_cast<std::int64_t>(bound - 1 - index);
                        bound = index;
                        found = true;
                        break;
                    }
                    if (!found) {
                        accepted = false;
                        break;
                    }
                }
                if (!accepted) continue;
            } else {
                locationHasNeedle = !pattern.needle.empty() && (pattern.needleMask & ~location.charMask) == 0 &&
                                    location.folded.find(needleUtf8) != std::string::npos;
            }
            const std::int64_t base = locationScore - 20 * static_cast<std::int64_t>(location.depth) - (location.noisy ? 500 : 0);
            bool folderComputed = false;
            std::optional<std::int64_t> folderValue;

            for (std::size_t i = 0, count = location.size(); i < count; ++i) {
                const NameView entry = location.at(i);
                if (request.recentOnly && entry.modified < request.recentCutoff) continue;
                Candidate c;
                c.root = root.root;
                c.location = key;
                c.name = entry.name;
                c.modified = entry.modified;
                c.folded = entry.folded;
                c.nameChars = entry.folded ? entry.folded->total : static_cast<std::uint32_t>(std::min<std::size_t>(entry.name.size(), UINT32_MAX));
                if (emptyQuery) {
                    if (collector.pruned(0)) continue;
                    c.score = 0;
                    collector.add(c);
                    continue;
                }
                std::uint64_t modifiedMs = entry.modified > UINT64_MAX / 1000 ? UINT64_MAX : entry.modified * 1000;
                std::uint64_t age = nowMs > modifiedMs ? nowMs - modifiedMs : 0;
                std::int64_t recency = age <= 86400000ull ? 300 : age <= 604800000ull ? 200 : age <= 2592000000ull ? 100 : 0;
                const std::int64_t partial = base + recency;
                if (foldersOnly) {
                    c.score = partial + 1500;
                    if (!collector.pruned(c.score)) collector.add(c);
                    continue;
                }
                bool passedMask = (pattern.needleMask & ~entry.charMask) == 0;
                bool literal = passedMask;
                if (literal && pattern.asciiNeedle && !entry.folded) {
                    const std::string_view name = entry.name;
                    std::size_t p = 0;
                    while (p < name.size() && isSkippable(name[p])) ++p;
                    auto at = findAsciiFold(name, *pattern.asciiNeedle, p);
                    if (!at) {
                        literal = false;
                    } else {
                        std::int64_t estimate = *at == p ? 5000 : 3000;
                        if (collector.pruned(partial + estimate)) literal = false;
                    }
                }
                if (literal) {
                    if (auto match = foldName(pattern.needle, matchTextOf(entry.name, entry.folded))) {
                        c.score = partial + kindBase(match->kind);
                        if (collector.pruned(c.score)) continue;
                        c.match = CandidateMatch::Name;
                        c.range = {match->from, match->to};
                        collector.add(c);
                        continue;
                    }
                }
                // Fallback stage.
                if (collector.pruned(partial + 1560)) continue;
                if (!folderComputed) {
                    folderComputed = true;
                    if (locationHasNeedle) {
                        std::string_view rest = key;
                        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
                        std::size_t start = 0;
                        while (true) {
                            std::size_t slash = rest.find('/', start);
                            auto value = scoreNameMatch(pattern.needle, rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
                            if (value && (!folderValue || *value > *folderValue)) folderValue = value;
                            if (slash == std::string_view::npos) break;
                            start = slash + 1;
                        }
                    }
                }
                if (folderValue && *folderValue >= 1520) {
                    c.score = partial + *folderValue;
                    if (!collector.pruned(c.score)) collector.add(c);
                    continue;
                }
                std::optional<std::int64_t> fallback;
                if (folderValue) fallback = partial + 100;
                if (passedMask && matcher != nullptr) {
                    if (collector.pruned(partial + 1100)) continue;
                    c.score = partial;
                    batch.push_back({c, fallback});
                    if (batch.size() >= kFuzzyBatch) fuzzySearch();
                } else if (fallback && !collector.pruned(*fallback)) {
                    c.score = *fallback;
                    collector.add(c);
                }
            }
        }
    }
    if (matcher != nullptr) fuzzySearch();
    collector.rank();
    std::vector<Candidate>& ranked = collector.candidates();
    if (ranked.size() <= 20) {
        for (std::size_t i = 1; i < ranked.size(); ++i) {
            for (std::size_t j = i; j > 0 && compareCandidates(ranked[j], ranked[j - 1]) < 0; --j) {
                std::swap(ranked[j], ranked[j - 1]);
            }
        }
    } else {
        std::sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) { return compareCandidates(a, b) < 0; });
    }
    std::vector<QueryHit> hits;
    hits.reserve(ranked.size());
    for (const Candidate& c : ranked) {
        std::string display = std::string(c.location) + "/" + std::string(c.name);
        auto path = resolveHitPath(request.roots, c.root, display);
        if (!path) continue;
        QueryHit hit;
        hit.path = std::move(*path);
        hit.name = c.name;
        std::string_view location = c.location;
        while (!location.empty() && location.front() == '/') location.remove_prefix(1);
        hit.location = location;
        hit.score = c.score;
        if (c.match == CandidateMatch::Name) {
            hit.matches.push_back(c.range);
        } else if (c.match == CandidateMatch::Fuzzy && matcher != nullptr) {
            if (auto positions = matcher->positions(fuzzyHaystack(haystackOf(c.name, c.folded), needleTextChars))) {
                hit.matches = rangesFromPositions(std::move(*positions), c.folded);
            }
        }
        hit.modifiedAt = c.modified > UINT64_MAX / 1000 ? UINT64_MAX : c.modified * 1000;
        hits.push_back(std::move(hit));
    }
    return hits;
}

}  // namespace qel::varnel
