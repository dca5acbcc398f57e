// The search against a plain reading of the ranking rules: every file of a generated table scored in
// full, without bounds, pruning, location summaries or threads, all candidates sorted, the best
// `budget` kept. The search must give the same hits (order, scores, ranges) for every query.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Fuzzy.h"
#include "Search.h"
#include "TestTree.h"

namespace qel::varnel {
namespace {

// In seconds, like the modification times of the generated files; scoring works in milliseconds.
constexpr std::uint64_t kNow = 1800000000;
const std::vector<RootLabel> kRoots = {{"/h", ""}, {"/h/Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive"}};

// Takes the clock in milliseconds and the file time in seconds. Times too large to multiply by
// 1000 are held at UINT64_MAX instead of wrapping round to an old date, and a time in the future
// counts as age 0, which gives the full 300. The limits are inclusive: exactly one day still earns
// 300, one millisecond more earns 200.
std::int64_t recency(std::uint64_t nowMs, std::uint64_t modified) {
    std::uint64_t ms = modified > UINT64_MAX / 1000 ? UINT64_MAX : modified * 1000;
    std::uint64_t age = nowMs > ms ? nowMs - ms : 0;
    if (age <= 86'400'000) return 300;
    if (age <= 7 * 86'400'000ull) return 200;
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, hence the ull.
    if (age <= 30 * 86'400'000ull) return 100;
    return 0;
}

// Keeps empty components: "" gives one empty part and "/a" gives an empty part followed by "a".
// The result therefore has at least one element, and callers that don't want the empty first part
// must strip leading slashes beforehand.
std::vector<CodePoints> split(const std::string& text) {
    std::vector<CodePoints> out;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        out.push_back(decodeUtf8(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
        if (slash == std::string::npos) return out;
        start = slash + 1;
    }
}

// Places the location terms from last to first, each in a component left of the one before, and
// adds up their values; a single term without a place rejects the location. With the parts work,
// docs, deep and the terms work, docs: "docs" skips "deep" and earns 60 - 30 = 30, then "work" is
// right next to it and earns 60, so the total is 90.
std::optional<std::int64_t> termsScore(const QueryPattern& p, const std::string& folded) {
    std::vector<CodePoints> parts = split(folded);
    std::size_t bound = parts.size();
    std::int64_t score = 0;
    for (auto term = p.locationTerms.rbegin(); term != p.locationTerms.rend(); ++term) {
        bool found = false;
        // The nearest component that matches in any way is taken, not the best one: a scattered
        // match close by wins over an exact match further left. Once bound is 0 the loop has
        // nothing to try, so more terms than components means no match.
        for (std::size_t i = bound; i-- > 0;) {
            const CodePoints& c = parts[i];
            std::int64_t v;
            if (c == *term) {
                v = 60;
            } else if (c.size() >= term->size() && std::equal(term->begin(), term->end(), c.begin())) {
                v = 40;
            } else if (std::search(c.begin(), c.end(), term->begin(), term->end()) != c.end()) {
                v = 20;
            } else {
                // Last resort: the term's letters occur in order with gaps. That is worth 0 points
                // but still counts as a match, and the distance penalty below still applies.
                std::size_t k = 0;
                for (char32_t ch : c) {
                    if (k < term->size() && ch == (*term)[k]) ++k;
                }
                if (k < term->size()) continue;
                v = 0;
            }
            // bound - 1 - i is the number of components skipped since the previous match, or since
            // the end of the path for the first term handled.
            score += v - 30 * static_cast<std::int64_t>(bound - 1 - i);
            // Later rounds may look only left of this component, which keeps the terms in path
            // order and stops two of them from sharing one component.
            bound = i;
            found = true;
            break;
        }
        if (!found) return std::nullopt;
    }
    return score;
}

// Walks each location, works out the part of the score that its files share, then puts every file
// through the match kinds in a fixed order. A file enters the list at most once, under the first
// kind that accepts it, so the order of the branches is part of the ranking. Sorting and cutting
// come after everything is scored, and paths and match ranges are built just for the files that
// remain.
std::vector<QueryHit> reference(const SearchRequest& request, const NamesTable& table) {
    const QueryPattern& p = request.pattern;
    const std::uint64_t nowMs = request.now.seconds * 1000 + request.now.nanos / 1000000;
    const bool empty = p.needle.empty() && p.locationTerms.empty();
    const bool foldersOnly = p.needle.empty() && !p.locationTerms.empty();
    const CodePoints needleText = decodeUtf8(p.needleText);
    std::optional<FuzzyMatcher> matcher;
    // With fewer than two code points the matcher stays empty, so a one-letter query gets no fuzzy
    // hits.
    if (needleText.size() >= 2) matcher.emplace(p.needleText, FuzzyConfig{}, !isAsciiText(p.needleText));
    const std::string needleUtf8 = encodeUtf8(p.needle);
    std::vector<Candidate> all;
    for (const RootNames& root : table.roots) {
        for (const auto& [key, location] : root.locations) {
            // Drops the whole location, so even a file whose name matches exactly is left out here
            // for a short query.
            if (p.shortQuery && (location.noisy || location.hidden)) continue;
            std::int64_t locationScore = 0;
            bool hasNeedle = false;
            if (!p.locationTerms.empty()) {
                // The expression keeps the bits the terms need and the location lacks. For
                // example, 0110 needed against 0100 present leaves 0010, which is not zero, so the
                // location is skipped.
                if ((p.locationMask & ~location.charMask) != 0) continue;
                auto s = termsScore(p, location.folded);
                if (!s) continue;
                locationScore = *s;
            } else {
                // Folder names can match the needle only when the query has no location terms. The
                // needle must also appear unbroken in the folded location before its components
                // are scored.
                hasNeedle = !p.needle.empty() && (p.needleMask & ~location.charMask) == 0 &&
                            location.folded.find(needleUtf8) != std::string::npos;
            }
            // Shared by the files of this location. Without terms, a noisy folder at depth 3
            // starts at 0 - 60 - 500 = -560.
            const std::int64_t base = locationScore - 20 * location.depth - (location.noisy ? 500 : 0);
            std::optional<std::int64_t> folder;
            if (hasNeedle) {
                // Works on a copy without leading slashes, so that split yields no empty first
                // component to score.
                std::string k = key;
                while (!k.empty() && k.front() == '/') k.erase(0, 1);
                for (const CodePoints& c : split(k)) {
                    auto v = scoreNameMatch(p.needle, encodeUtf8(c));
                    // The best component counts for the folder, wherever it stands in the path.
                    if (v && (!folder || *v > *folder)) folder = v;
                }
            }
            for (std::size_t i = 0; i < location.size(); ++i) {
                NameView n = location.at(i);
                // A file modified exactly at the cutoff is kept.
                if (request.recentOnly && n.modified < request.recentCutoff) continue;
                Candidate c{root.root, key, n.name, 0, n.modified, n.folded,
                            n.folded ? n.folded->total : static_cast<std::uint32_t>(n.name.size())};
                // With nothing to search for, the score stays 0: neither depth, noise nor age is
                // added, and the order is left to compareCandidates.
                if (empty) {
                    all.push_back(c);
                    continue;
                }
                // Added in all the branches below, so that the different kinds of match compete on
                // one scale.
                const std::int64_t partial = base + recency(nowMs, n.modified);
                if (foldersOnly) {
                    c.score = partial + 1500;
                    all.push_back(c);
                    continue;
                }
                // Guards the name and fuzzy branches, which need the letters in the name itself.
                // The folder branches ignore it, because there the letters come from the location.
                const bool passed = (p.needleMask & ~n.charMask) == 0;
                if (passed) {
                    if (auto m = foldName(p.needle, normalizeQuery(n.name, n.folded))) {
                        // Indexed by the numeric value of the match kind, so reordering that enum
                        // would change the scores. A kind of value 0 at depth 2, modified today,
                        // gets 5000 - 40 + 300 = 5260.
                        static const std::int64_t kBase[] = {5000, 4000, 3000, 2000};
                        c.score = partial + kBase[static_cast<int>(m->kind)];
                        c.match = CandidateMatch::Name;
                        c.range = {m->from, m->to};
                        all.push_back(c);
                        continue;
                    }
                }
                // A strong folder match is taken before the fuzzy matcher is asked, and adds its
                // own score. A weaker one has to wait until the fuzzy match has failed, and is
                // then worth a flat 100.
                if (folder && *folder >= 1520) {
                    c.score = partial + *folder;
                    all.push_back(c);
                    continue;
                }
                if (passed && matcher) {
                    // The positions of the kept hits are computed further down on a haystack built
                    // in the same way; if the two differed, the ranges would not belong to the
                    // match that was scored.
                    std::string_view hay = fuzzyHaystack(n.folded ? std::string_view(n.folded->text) : n.name, needleText);
                    if (auto s = matcher->score(hay)) {
                        c.score = partial + 500 + *s;
                        c.match = CandidateMatch::Fuzzy;
                        all.push_back(c);
                        continue;
                    }
                }
                if (folder) {
                    c.score = partial + 100;
                    all.push_back(c);
                }
            }
        }
    }
    // The comparison is three-way, so the test for a negative result turns it into the "less than"
    // that std::sort needs.
    std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return compareCandidates(a, b) < 0; });
    // A budget of 0 is treated as 1, and taking the smaller of both sizes means that resize can
    // only shorten the list.
    all.resize(std::min<std::size_t>(all.size(), std::max<std::uint64_t>(request.budget, 1)));
    std::vector<QueryHit> hits;
    for (const Candidate& c : all) {
        // The cut has already been made, so a path that can't be resolved shortens the result; the
        // next best candidate does not move up.
        auto path = resolveHitPath(request.roots, c.root, std::string(c.location) + "/" + std::string(c.name));
        if (!path) continue;
        QueryHit h;
        h.path = *path;
        h.name = c.name;
        std::string_view location = c.location;
        while (!location.empty() && location.front() == '/') location.remove_prefix(1);
        h.location = location;
        h.score = c.score;
        if (c.match == CandidateMatch::Name) h.matches.push_back(c.range);
        if (c.match == CandidateMatch::Fuzzy) {
            // The matcher is set whenever a candidate is marked Fuzzy, since that mark is given
            // only after it returned a score.
            auto positions = matcher->positions(fuzzyHaystack(c.folded ? std::string_view(c.folded->text) : c.name, needleText));
            h.matches = rangesFromPositions(*positions, c.folded);
        }
        h.modifiedAt = c.modified * 1000;
        hits.push_back(h);
    }
    return hits;
}

// A home-like table: words and mixed case, separators, accents and other scripts, build and
// hidden folders, an iCloud Drive root, times from the future to years ago.
std::vector<WalkedFile> generate(std::mt19937& rng, std::size_t count) {
    // Chosen to sit close together: "rprt" is "report" with letters left out, and "port" lies
    // within it. The Kelvin sign takes three bytes but folds to a one-byte "k", so offsets in the
    // folded text and in the name differ.
    const char* const words[] = {"report", "Rep", "plan", "resume", "R\xC3\xA9sum\xC3\xA9", "notes", "budget", "rprt",
                                 "docs", "Paper", "print", "\xC3\x89T\xC3\x89", "\xE6\x97\xA5\xE8\xA8\x98", "istanbul",
                                 "\xC4\xB0stanbul", "x", "2024", "photo", "rePort", "port", "a", "\u212Aelvin"};
    // The empty separator is listed twice, so a third of the picks run two words together.
    const char* const seps[] = {"-", "_", " ", ".", "", ""};
    const char* const exts[] = {".pdf", ".txt", ".md", "", ".tar.gz", ".RePort", ".d_x"};
    const char* const dirs[] = {"Documents", "docs", "build", ".config", "Work", "2024", "R\xC3\xA9sum\xC3\xA9s", "cache",
                                "Projects", "report", "deep"};
    // Each pick uses up one draw of the shared generator, so adding or removing one changes all
    // the data generated after it.
    auto pick = [&](auto& list) { return std::string(list[rng() % std::size(list)]); };
    std::vector<WalkedFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        std::string location;
        for (unsigned d = rng() % 4; d-- > 0;) location += "/" + pick(dirs);
        // Folders of one or two files, so that some hold no name with a needle's letters.
        if (rng() % 8 == 0) location += "/" + pick(words) + " " + std::to_string(rng() % 300);
        bool cloud = rng() % 6 == 0;
        std::string name;
        if (rng() % 5 == 0) name += pick(seps);
        for (unsigned w = 1 + rng() % 3; w-- > 0;) name += pick(words) + (w ? pick(seps) : "");
        if (rng() % 3 == 0) name += std::to_string(rng() % 100);
        name += pick(exts);
        // Several ages sit right at the limits of recency. Queries run 123 ms after kNow, so a
        // file aged 86400 seconds is 86,400,123 ms old, just over a day, and gets 200 instead of
        // 300.
        std::uint64_t ages[] = {0, 3600, 86400, 86401, 2 * 86400, 3 * 86400, 3 * 86400 + 1, 8 * 86400, 29 * 86400, 400 * 86400};
        std::uint64_t modified = kNow - ages[rng() % std::size(ages)] - (rng() % 3 == 0 ? rng() % 1000 : 0);
        if (rng() % 50 == 0) modified = kNow + 5000;
        // Also later than kNow, so these count as new. Cut to 32 bits they would become 0 to 3 and
        // look decades old.
        if (rng() % 60 == 0) modified = (std::uint64_t{1} << 32) + rng() % 4;  // past 32 bits
        // The root field holds the path on disk, while the display path starts with the root's
        // label; the two have to agree for the iCloud root.
        files.push_back({cloud ? kRoots[1].path : kRoots[0].path, (cloud ? "/iCloud Drive" : "") + location + "/" + name, modified});
    }
    return files;
}

// Compares position by position, so a different order fails even with the same set of hits. The
// size check must be fatal, since the loop indexes both lists; it leaves just this function, and
// the caller goes on with the next query.
void expectSameHits(const std::vector<QueryHit>& got, const std::vector<QueryHit>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].path, want[i].path);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].location, want[i].location);
        EXPECT_EQ(got[i].score, want[i].score);
        EXPECT_EQ(got[i].matches, want[i].matches);
        EXPECT_EQ(got[i].modifiedAt, want[i].modifiedAt);
    }
}

// Covers blank input, single letters, letters left out, accents, a query running into the
// extension ("rprtpdf"), words with and without a slash, paths from "~" and from the root, and a
// phrase not made from the generated words.
const char* const kQueries[] = {"", "  ", "r", "x", "\xC3\xA9", "re", "rep", "report", "RePort", "rprt", "rprtpdf",
                                "r\xC3\xA9sum\xC3\xA9", "resume", "port", "plan", "pl", "2024", "docs/", "docs/rep",
                                "report/", "work/plan", "~/", "~/docs/report", "istanbul", "kelvin", "\xE6\x97\xA5",
                                "my-file.txt", "paper print", "nothing at all", "/h/Work/rep", "deep", "projects", "work", "cache"};

// The expected hits are worked out once per query and limit and then held against every thread
// count, so a result that depends on the number of threads shows up as a difference.
void compareQueries(const NamesTable& table, const std::vector<std::string>& queries, std::initializer_list<std::size_t> threadCounts,
                    const std::string& trace) {
    for (const std::string& q : queries) {
        for (std::uint32_t limit : {1u, 20u, 100u}) {
            SearchRequest request = makeSearchRequest(q, limit, QueryTime{kNow, 123000000}, kRoots);
            std::vector<QueryHit> want = reference(request, table);
            for (std::size_t threads : threadCounts) {
                SCOPED_TRACE(trace + " query \"" + q + "\" limit " + std::to_string(limit) + " threads " + std::to_string(threads));
                expectSameHits(runQuery(request, table, threads), want);
            }
        }
    }
}

// The 34 queries with three limits and two thread counts make 204 searches against 102 reference
// runs, which is why the size of the table matters for the running time.
void compareAll(const NamesTable& table, const std::string& trace) {
    compareQueries(table, std::vector<std::string>(std::begin(kQueries), std::end(kQueries)), {1u, 3u}, trace);
}

// Long names: families of names that share a run of words, each member with other words put in
// between, joined by every separator (ASCII white space, "-", ".", "_", white space beyond ASCII,
// or nothing), in mixed case, at several depths and ages. A long needle made of a family's words
// matches many members by the fuzzy matcher, with scores far above a short needle's.
const char* const kLongWords[] = {"report", "Plan", "budget", "notes", "photo", "paper", "print", "resume", "draft",
                                  "final", "meeting", "Summary", "invoice", "q3", "2024", "archive", "R\xC3\xA9sum\xC3\xA9"};
// The first nine entries must stay the non-empty ASCII ones: a test below picks from them with i %
// 9. The empty string comes right after.
const char* const kEverySeparator[] = {"-",    "_",    ".",    " ",        "\t",       "\n",          "\v",
                                       "\f",   "\r",   "",     "\xC2\x85", "\xC2\xA0", "\xE2\x80\x83", "\xE3\x80\x80"};

// Changes ASCII letters alone. The bytes of a multi-byte character stay as they are, so accented
// words remain valid UTF-8.
char asciiUpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char asciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Words may repeat, so one family can contain the same word several times.
std::vector<std::string> pickWords(std::mt19937& rng, std::size_t count) {
    std::vector<std::string> words;
    while (words.size() < count) words.push_back(kLongWords[rng() % std::size(kLongWords)]);
    return words;
}

std::string joinWords(std::mt19937& rng, const std::vector<std::string>& words) {
    // One separator for the whole name, or one per gap.
    const bool mixed = rng() % 2 == 0;
    const std::string sep = kEverySeparator[rng() % std::size(kEverySeparator)];
    std::string name;
    for (std::size_t w = 0; w < words.size(); ++w) {
        // The pick may be the empty separator, in which case the two words run together.
        if (w > 0) name += mixed ? kEverySeparator[rng() % std::size(kEverySeparator)] : sep;
        name += words[w];
    }
    return name;
}

// Returns families times members files, all under the first root. Within a family the order of the
// shared words is kept, so a needle made from them can still match in order.
std::vector<WalkedFile> generateLong(std::mt19937& rng, const std::vector<std::vector<std::string>>& families, std::size_t members) {
    const char* const exts[] = {".pdf", ".txt", "", ".tar.gz"};
    const char* const dirs[] = {"Documents", "build", "Work", "2024", "deep"};
    const std::uint64_t ages[] = {0, 3600, 2 * 86400, 8 * 86400, 400 * 86400};
    std::vector<WalkedFile> files;
    for (const std::vector<std::string>& family : families) {
        for (std::size_t m = 0; m < members; ++m) {
            // From no word put in to one after each: the matcher's scores of a family spread wide.
            const unsigned insertions = rng() % 5;
            std::vector<std::string> words;
            // One name in three starts with a foreign word, so that the needle's first letter is
            // not at the start of the name.
            if (rng() % 3 == 0) words = pickWords(rng, 1);
            for (const std::string& word : family) {
                words.push_back(word);
                // With insertions at 0 the test never holds, at 1 it holds for a quarter of the
                // words, and at 4 for every one.
                if (rng() % 4 < insertions) words.push_back(kLongWords[rng() % std::size(kLongWords)]);
            }
            // Capitals lose the matcher's matching-case bonus on every letter: a name in capitals
            // modified today can score below the same name in lower case modified long ago.
            const unsigned letterCase = rng() % 3;
            // A value of 2 leaves the words in their listed mixed case.
            for (std::string& word : words) {
                if (letterCase == 0) std::transform(word.begin(), word.end(), word.begin(), asciiLowerChar);
                if (letterCase == 1) std::transform(word.begin(), word.end(), word.begin(), asciiUpperChar);
            }
            std::string location;
            for (unsigned d = rng() % 3; d-- > 0;) location += "/" + std::string(dirs[rng() % std::size(dirs)]);
            files.push_back({kRoots[0].path, location + "/" + joinWords(rng, words) + exts[rng() % std::size(exts)],
                             kNow - ages[rng() % std::size(ages)]});
        }
    }
    return files;
}

// Needles of 30 to about 140 letters made of a family's words: run together, with words left out
// (more gaps for the matcher), with separators between words, or in capitals.
std::vector<std::string> longNeedles(std::mt19937& rng, const std::vector<std::vector<std::string>>& families, std::size_t count) {
    std::vector<std::string> needles;
    // Needles that are too short are thrown away and drawn again, so some family must be able to
    // reach 30 letters, or this loop would not end.
    while (needles.size() < count) {
        const std::vector<std::string>& words = families[rng() % families.size()];
        const unsigned style = rng() % 4;
        std::string needle;
        // Counts code points of the words alone; separators don't help a needle to reach the
        // minimum.
        std::size_t letters = 0;
        for (const std::string& word : words) {
            if (style == 1 && rng() % 3 == 0) continue;
            if (!needle.empty() && style == 2) needle += kEverySeparator[rng() % std::size(kEverySeparator)];
            std::string part = word;
            if (style == 3) std::transform(part.begin(), part.end(), part.begin(), asciiUpperChar);
            needle += part;
            letters += decodeUtf8(word).size();
        }
        if (letters >= 30) needles.push_back(needle);
    }
    return needles;
}

TEST(SearchReferenceTest, LongNeedlesWithOneAndSeveralThreads) {
    // Families, files and needles all draw from this one generator with a fixed seed, so the order
    // of the calls below is part of the test data.
    std::mt19937 rng(29);
    std::vector<std::vector<std::string>> families;
    while (families.size() < 12) families.push_back(pickWords(rng, 5 + rng() % 18));
    std::vector<WalkedFile> files = generate(rng, 1500);
    // Twelve families of 50 members add 600 long names to the 1500 ordinary ones.
    std::vector<WalkedFile> longFiles = generateLong(rng, families, 50);
    files.insert(files.end(), longFiles.begin(), longFiles.end());
    NamesTable table;
    for (const WalkedFile& f : files) buildNameEntries(table, f);
    compareQueries(table, longNeedles(rng, families, 24), {1u, 2u, 4u}, "long needles");
}

// Names a long needle matches by the fuzzy matcher, placed so that the names found first set a
// threshold that a better one found later must still pass: hundreds (more than the matcher takes
// at once) with one word more, modified today, five folders down; then the needle's words alone,
// modified two days ago (the same partial score), in the root and, after another first word, in a
// folder of its own.
TEST(SearchReferenceTest, LongNeedlesFoundAfterTheThreshold) {
    const char* const words[] = {"report", "plan", "budget", "notes", "photo", "paper", "print", "draft", "final", "meeting"};
    for (std::size_t letters : {30u, 60u, 100u, 160u}) {
        std::string needle;
        std::vector<std::string> picked;
        // Goes round the word list until the needle is long enough. For 30 letters it takes six
        // words, report to paper, which make 31.
        for (std::size_t w = 0; needle.size() < letters; ++w) {
            picked.push_back(words[w % std::size(words)]);
            needle += picked.back();
        }
        NamesTable table;
        for (std::size_t i = 0; i < 300; ++i) {
            std::vector<std::string> more = picked;
            // The position runs from 1 to the last word, so "zz" always lands between two words
            // and never at either end. With six words it cycles through five places.
            more.insert(more.begin() + 1 + static_cast<std::ptrdiff_t>(i % (picked.size() - 1)), "zz");
            std::string name = more.front();
            for (std::size_t w = 1; w < more.size(); ++w) name += kEverySeparator[i % 9] + more[w];
            // The number keeps the names apart: for six words, separator and place of "zz"
            // together repeat every 45 rounds. Five folders down and modified today, the partial
            // score is 300 - 100 = 200.
            buildNameEntries(table, {"/h", "/a/b/c/d/e/" + name + " " + std::to_string(i) + ".pdf", kNow - 60});
        }
        std::string spaced = picked.front();
        for (std::size_t w = 1; w < picked.size(); ++w) spaced += " " + picked[w];
        // In the root and two days old: 200 for the age and nothing off for depth, the same 200 as
        // above. The matcher's score therefore has to decide.
        buildNameEntries(table, {"/h", "/" + spaced + ".pdf", kNow - 2 * 86400});
        buildNameEntries(table, {"/h", "/d/x " + spaced + ".pdf", kNow - 2 * 86400});
        compareQueries(table, {needle}, {1u, 2u, 4u}, "long needle against the threshold");
    }
}

TEST(SearchReferenceTest, SameHitsAsTheFullScoring) {
    std::mt19937 rng(7);
    NamesTable table;
    // Fills the table directly, without a store, so this test covers the search apart from the
    // store's updates.
    for (const WalkedFile& f : generate(rng, 4000)) buildNameEntries(table, f);
    compareAll(table, "built name by name");
}

// The location summaries follow inserts, removals (which leave the bounds wide), subtree removals,
// renames and a reload from the store.
TEST(SearchReferenceTest, SameHitsAfterChanges) {
    std::mt19937 rng(11);
    auto shared = std::make_shared<testing::MemoryStore::Shared>();
    KestrinStore store(std::make_unique<testing::MemoryStore>(shared), "/x");
    std::vector<WalkedFile> files = generate(rng, 3000);
    ASSERT_FALSE(store.upsertBatch(files));
    // Runs all queries on the table that the store itself maintains, so each call checks the state
    // left by the steps before it.
    auto check = [&](const std::string& trace) { store.withNames([&](const NamesTable& t) { compareAll(t, trace); return 0; }); };
    check("inserted");
    for (std::size_t i = 0; i < files.size(); i += 3) {
        auto removed = store.removeEntry(files[i].root, files[i].displayPath);
        // Accepts either bool, since the generated list may contain the same path twice and the
        // second removal then finds nothing; any other alternative is a failure.
        ASSERT_TRUE(std::holds_alternative<bool>(removed));
    }
    // Renames: the same names under new places and times, some newer than anything before.
    std::vector<WalkedFile> renamed;
    for (std::size_t i = 1; i < files.size(); i += 7) {
        // Skips files that are already gone: index 15, for instance, is a multiple of 3 and was
        // removed above. Without this the renamed batch would bring back files that no longer
        // exist.
        if (!std::get<bool>(store.removeEntry(files[i].root, files[i].displayPath))) continue;
        auto [location, name] = splitDisplayPath(files[i].displayPath);
        renamed.push_back({files[i].root, std::string(location) + "/moved/" + std::string(name), kNow - (i % 5) * 86400});
    }
    ASSERT_FALSE(store.upsertBatch(renamed));
    // Old files written again just now.
    std::vector<WalkedFile> touched;
    for (std::size_t i = 2; i < files.size(); i += 11) {
        // Far in the future and past 32 bits. The index goes up by 11, so even and odd alternate
        // and about half of these files get such a time. Some, like index 24, were removed above
        // and come back here.
        std::uint64_t far = (std::uint64_t{1} << 33) + i;
        touched.push_back({files[i].root, files[i].displayPath, i % 2 == 0 ? kNow - 60 : far});
    }
    ASSERT_FALSE(store.upsertBatch(touched));
    // The second write moves the far times back to a week ago, so the newest time in a folder can
    // go down as well as up. A summary that still remembers the old time must not change the hits.
    for (WalkedFile& f : touched) f.modified = f.modified > kNow ? kNow - 7 * 86400 : f.modified;
    ASSERT_FALSE(store.upsertBatch(touched));
    ASSERT_TRUE(std::holds_alternative<bool>(store.removeSubtree("/h", "/Documents")));
    // Subtrees are named by display path, so the second root needs its label in front.
    ASSERT_TRUE(std::holds_alternative<bool>(store.removeSubtree(kRoots[1].path, "/iCloud Drive/build")));
    check("after removals and renames");
    // The table is now read back from the store, and the hits must still equal the full scoring.
    ASSERT_FALSE(store.reloadNames());
    check("reloaded");
}

}  // namespace
}  // namespace qel::varnel
