/*
 * Runs the name search over small tables built in the test and checks which files are found, in
 * what order, and with what scores and highlighted ranges. Most tests go through Table: paths are
 * added with a root and a modified time, the query text becomes a request with set roots and a set
 * clock, and runQuery scans the names. The others call single stages directly, such as the query
 * parser, the matcher set, the fuzzy score bound and the order of candidates. Because the time is
 * passed in, recency bonuses come out exact.
 */
#include <gtest/gtest.h>

#include "Fuzzy.h"
#include "Search.h"

namespace qel::varnel {
namespace {

constexpr std::uint64_t kSearchNow = 1800000000;
// Forty days back earns no recency bonus, so a file added without a time is scored by its match
// and folders alone.
constexpr std::uint64_t kOld = kSearchNow - 40 * 86400;

struct Table {
    NamesTable names;
    // The display path is relative to the root. Under a labelled root it starts with the label, so
    // "/iCloud Drive/Notes/file.txt" is found at the CloudDocs root plus "/Notes/file.txt".
    void add(const std::string& display, std::uint64_t modified = kOld, const std::string& root = "/r") {
        buildNameEntries(names, WalkedFile{root, display, modified});
    }
    std::vector<QueryHit> query(const std::string& text, std::uint32_t limit = 20) const {
        std::vector<RootLabel> roots = {{"/r", ""}, {"/r/Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive"}};
        return runQuery(makeSearchRequest(text, clampLimit(limit), QueryTime{kSearchNow, 0}, roots), names);
    }
    // Looks a file up by its full path among the hits for limit 100. An empty result means either
    // no match or a cut by the limit, so a test that expects a miss needs a table small enough
    // that nothing is cut.
    std::optional<QueryHit> hit(const std::string& text, const std::string& path) const {
        for (auto& h : query(text, 100)) {
            if (h.path == path) return h;
        }
        return std::nullopt;
    }
};

TEST(SearchTest, LiteralScoresDepthNoiseAndRecency) {
    Table t;
    t.add("/Documents/report.pdf");
    t.add("/Documents/a/report.pdf");
    t.add("/build/report.pdf");
    t.add("/day/report.pdf", kSearchNow - 86400);
    t.add("/week/report.pdf", kSearchNow - 86401);
    t.add("/future/report.pdf", kSearchNow + 1000);
    // The base is 5000 when the query is the whole name before the extension, 4000 for a shorter
    // prefix and 2000 inside the name. Each folder costs 20, and the build folder 500 more. A file
    // up to exactly one day old gains 300, one second more gives 200, and a future time counts as
    // fresh. So build gives 5000 - 20 - 500 = 4480. Ranges are half-open offsets into the name:
    // "port" is {2, 6}.
    struct Case {
        const char* query;
        const char* path;
        std::int64_t score;
        std::vector<MatchRange> ranges;
    } cases[] = {
        {"report", "/r/Documents/report.pdf", 4980, {{0, 6}}},
        {"rep", "/r/Documents/report.pdf", 3980, {{0, 3}}},
        {"port", "/r/Documents/report.pdf", 1980, {{2, 6}}},
        {"report", "/r/Documents/a/report.pdf", 4960, {{0, 6}}},
        {"report", "/r/build/report.pdf", 4480, {{0, 6}}},
        {"report", "/r/day/report.pdf", 5280, {{0, 6}}},
        {"report", "/r/week/report.pdf", 5180, {{0, 6}}},
        {"report", "/r/future/report.pdf", 5280, {{0, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + c.path);
        auto h = t.hit(c.query, c.path);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->score, c.score);
        EXPECT_EQ(h->matches, c.ranges);
        EXPECT_EQ(h->name, "report.pdf");
    }
}

TEST(SearchTest, FolderTerms) {
    Table t;
    t.add("/Projects/docs/2024/x.txt");
    t.add("/Projects/docs/x.txt");
    t.add("/Other/x.txt");
    // A folder term earns 60 when its folder directly precedes what the next part of the query
    // matched, and 30 when another folder lies between. Here 2024 separates docs from the file,
    // and three folders cost 60.
    EXPECT_EQ(t.hit("docs/x", "/r/Projects/docs/2024/x.txt")->score, 30 - 60 + 5000);
    EXPECT_EQ(t.hit("docs/x", "/r/Projects/docs/x.txt")->score, 60 - 40 + 5000);
    EXPECT_EQ(t.hit("docs/2024/x", "/r/Projects/docs/2024/x.txt")->score, 120 - 60 + 5000);
    // Terms must occur in the path in the order typed, even when each of them is there.
    EXPECT_FALSE(t.hit("2024/docs/x", "/r/Projects/docs/2024/x.txt"));
    EXPECT_FALSE(t.hit("docs/x", "/r/Other/x.txt"));
    // Folders only: partial + 1500, no highlight.
    auto h = t.hit("docs/", "/r/Projects/docs/x.txt");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->score, 60 - 40 + 1500);
    EXPECT_TRUE(h->matches.empty());
    EXPECT_EQ(h->location, "Projects/docs");
    // The root anchor (any ASCII case): the home root adds no term, the folders below it do.
    EXPECT_EQ(t.hit("/R/Projects/docs/x", "/r/Projects/docs/x.txt")->score, 120 - 40 + 5000);
}

TEST(SearchTest, FuzzyStageMatchesOnlyWhatLiteralsMiss) {
    Table t;
    t.add("/report.pdf");
    t.add("/rprt.txt");
    auto h = t.hit("rprt", "/r/report.pdf");
    ASSERT_TRUE(h);
    EXPECT_GT(h->score, 500);
    EXPECT_LT(h->score, 2000);
    // The letters r, p, r, t sit at offsets 0, 2, 4 and 5; the last two are neighbours and merge
    // into one range.
    EXPECT_EQ(h->matches, (std::vector<MatchRange>{{0, 1}, {2, 3}, {4, 6}}));
    EXPECT_EQ(t.query("rprt").front().name, "rprt.txt");  // the exact name ranks first
    // A fuzzy match may run past the dot into the extension, but it keeps the order of letters: no
    // r follows the t in report.pdf, so "rptr" fails.
    EXPECT_TRUE(t.hit("rprtpdf", "/r/report.pdf"));
    EXPECT_FALSE(t.hit("rptr", "/r/report.pdf"));
    // One character never reaches the fuzzy stage.
    EXPECT_FALSE(t.hit("q", "/r/report.pdf"));
}

TEST(SearchTest, FolderMatchFindsNamesWithoutTheNeedle) {
    Table t;
    t.add("/invoices/scan.pdf");
    auto h = t.hit("invoices", "/r/invoices/scan.pdf");
    ASSERT_TRUE(h);
    // The total of 1540 stays below the 1980 that a match inside the name earns at the same depth.
    EXPECT_EQ(h->score, -20 + 1560);
}

TEST(SearchTest, EmptyQueryListsRecentFilesNewestFirst) {
    Table t;
    t.add("/a/new.txt", kSearchNow - 10);
    t.add("/a/newer.txt", kSearchNow - 5);
    t.add("/a/same1.txt", kSearchNow - 20);
    t.add("/a/s.txt", kSearchNow - 20);
    t.add("/a/old.txt", kSearchNow - 4 * 86400);
    t.add("/.config/hidden.txt", kSearchNow);
    t.add("/cache/noisy.txt", kSearchNow);
    std::vector<std::string> names;
    for (auto& h : t.query("   ")) {
        names.push_back(h.name);
        EXPECT_EQ(h.score, 0);
    }
    // hidden.txt and noisy.txt carry the newest time and would lead the list if their folders did
    // not exclude them. old.txt is four days old, past the cut. The two files of equal time put
    // s.txt first.
    EXPECT_EQ(names, (std::vector<std::string>{"newer.txt", "new.txt", "s.txt", "same1.txt"}));
    // "~/" is not short: no three-day cut.
    EXPECT_EQ(t.query("~/").size(), 7u);
}

TEST(SearchTest, LimitsAndHitFields) {
    Table t;
    for (int i = 0; i < 150; ++i) t.add("/many/file" + std::to_string(i) + ".txt");
    t.add("/iCloud Drive/Notes/file.txt", kOld, "/r/Library/Mobile Documents/com~apple~CloudDocs");
    EXPECT_LE(t.query("file", 0).size(), 9u);
    auto hits = t.query("file", 500);
    EXPECT_LE(hits.size(), 158u);
    // All 151 names match, which fits the budget of 158 for limit 100, so this file cannot be cut
    // off.
    auto cloud = t.hit("file", "/r/Library/Mobile Documents/com~apple~CloudDocs/Notes/file.txt");
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->location, "iCloud Drive/Notes");
    EXPECT_EQ(fnv1aHex(""), "cbf29ce484222325");
    EXPECT_EQ(fnv1aHex("a"), "af63dc4c8601ec8c");
}

TEST(SearchTest, CandidateOrder) {
    auto c = [](std::string_view root, std::string_view dir, std::string_view name, std::int64_t score,
                std::uint64_t modified, std::uint32_t length) {
        return SearchCandidate{root, dir, name, score, modified, length};
    };
    // Each neighbour differs in the next deciding key: higher score, then newer time, then smaller
    // length, then the path. The first entry wins on score though it is the oldest and longest.
    // Length is given separately from the name, so "ab" and "abc" tie on 3 and the path decides.
    std::vector<SearchCandidate> sorted = {
        c("/r", "", "z", 10, 0, 9),   c("/r", "", "z", 5, 9, 1),  c("/r", "", "z", 5, 8, 1),
        c("/r", "", "zz", 5, 8, 2),   c("/r", "", "ab", 5, 8, 3), c("/r", "", "abc", 5, 8, 3),
        c("/r", "", "b", 5, 8, 3),    c("/r", "d", "a", 5, 8, 3), c("/s", "", "a", 5, 8, 3),
    };
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        SCOPED_TRACE(i);
        // A negative result ranks the first argument ahead. Both directions are checked because
        // sorting needs the two answers to agree.
        EXPECT_LT(compareSearchCandidates(sorted[i], sorted[i + 1]), 0);
        EXPECT_GT(compareSearchCandidates(sorted[i + 1], sorted[i]), 0);
    }
}

TEST(SearchTest, MatcherSet) {
    QueryTerm empty;
    // Terms without text add no matcher, so a query made only of them gives an empty set.
    EXPECT_TRUE(buildMatcherSet({empty, empty}, FuzzyConfig{}).empty());
    QueryTerm plain;
    plain.matchText = "resume";
    QueryTerm accented;
    accented.matchText = "r\xC3\xA9sum\xC3\xA9";
    auto one = buildMatcherSet({plain}, FuzzyConfig{});
    ASSERT_EQ(one.matchers.size(), 1u);
    EXPECT_FALSE(one.list);
    EXPECT_FALSE(one.matchers[0].unicode());
    EXPECT_TRUE(buildMatcherSet({accented}, FuzzyConfig{}).matchers[0].unicode());
    // A lone term in the default mode leaves list off; another mode or a second term turns it on.
    QueryTerm mode1 = plain;
    mode1.mode = 1;
    EXPECT_TRUE(buildMatcherSet({mode1}, FuzzyConfig{}).list);
    EXPECT_TRUE(buildMatcherSet({plain, accented}, FuzzyConfig{}).list);
}

// The search prunes with maxScore: no haystack may score above it, whatever the needle's length,
// its letters' case, positions after separators or capitals, and gaps.
TEST(SearchTest, MatcherScoresStayWithinMaxScore) {
    std::uint64_t seed = 11;
    auto next = [&] {
        // The fixed seed repeats the same sequence on every run, with unsigned overflow wrapping.
        // The shift keeps the upper 31 bits, since the low bits of such a generator repeat after
        // short periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(seed >> 33);
    };
    // An array of characters, not a string literal, so std::size counts the ten pieces without a
    // terminator.
    const char pieces[] = {'a', 'b', 'A', 'B', '-', ' ', '_', '.', '/', 'x'};
    for (int round = 0; round < 2000; ++round) {
        std::string needle;
        for (std::size_t n = 2 + next() % 120; n-- > 0;) needle.push_back("ab"[next() % 2]);
        const FuzzyMatcher matcher(needle, FuzzyConfig{}, false);
        // The needle with noise around and between its letters, or the needle alone.
        std::string hay;
        for (char c : needle) {
            while (next() % 3 == 0) hay.push_back(pieces[next() % std::size(pieces)]);
            // Subtracting 32 makes a lowercase ASCII letter a capital. Every needle letter goes
            // in, in order, so the haystack must match when case is ignored and a missing score is
            // a failure.
            hay.push_back(next() % 4 == 0 ? static_cast<char>(c - 32) : c);
        }
        if (round % 10 == 0) hay = needle;
        const auto score = matcher.score(hay);
        ASSERT_TRUE(score) << hay;
        // The bound depends on whether the haystack opens with the needle's first letter in either
        // case. Setting bit 0x20 lowers A and B and turns none of the noise pieces into a or b.
        const bool prefix = (hay[0] | 0x20) == needle[0];
        EXPECT_LE(*score, matcher.maxScore(prefix)) << needle << " in " << hay;
    }
}

TEST(SearchTest, PatternGrammar) {
    std::vector<RootLabel> roots = {{"/Users/ann", ""}, {"/Users/ann/Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive"}};
    // The part after the last slash is the needle; the folders before it become lowercase terms. A
    // root matches whole folder names only, so /Users/annex keeps both terms. Of two matching
    // roots the inner one wins and contributes its label. Parts that are empty or only punctuation
    // add no term.
    struct Case {
        const char* text;
        const char* needle;
        std::vector<std::string> terms;
        bool shortQuery;
    } cases[] = {
        {"", "", {}, true},
        {"  a ", "a", {}, true},
        {"ab", "ab", {}, false},
        {"\xC3\xA9", "e", {}, false},
        {"~/", "", {}, false},
        {"~/Documents/report", "report", {"documents"}, false},
        {"Documents/report", "report", {"documents"}, false},
        {"/users/ANN/Notes/plan", "plan", {"notes"}, false},
        {"/Users/annex/plan", "plan", {"users", "annex"}, false},
        {"/Users/ann/Library/Mobile Documents/com~apple~CloudDocs/Work/list", "list", {"icloud drive", "work"}, false},
        {"docs/", "", {"docs"}, false},
        {"a//b", "b", {"a"}, false},
        {"./-/x", "x", {}, false},
        {"my-file.txt", "my file txt", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QueryPattern p = parseQuery(c.text, roots);
        EXPECT_EQ(encodeUtf8(p.needle), c.needle);
        std::vector<std::string> terms;
        for (auto& term : p.locationTerms) terms.push_back(encodeUtf8(term));
        EXPECT_EQ(terms, c.terms);
        EXPECT_EQ(p.shortQuery, c.shortQuery);
    }
    QueryPattern p = parseQuery("my-file.txt", roots);
    EXPECT_EQ(p.needleText, "myfiletxt");
    EXPECT_FALSE(p.asciiNeedle);
    EXPECT_EQ(parseQuery("Report", roots).asciiNeedle, "report");
    EXPECT_EQ(makeSearchRequest("x", 1, {}, roots).budget, 9u);
    EXPECT_EQ(makeSearchRequest("x", 100, {}, roots).budget, 158u);
}

// A large table's scan is split over threads; every query kind keeps the same hits, in the same
// order, with the same scores and ranges.
TEST(SearchTest, SplitScanGivesTheSameHits) {
    Table t;
    const char* words[] = {"report", "budget", "notes", "draft", "plan", "r\xC3\xA9sum\xC3\xA9", "photo", "docs"};
    const char* exts[] = {"pdf", "txt", "md"};
    std::uint64_t seed = 7;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(seed >> 33);
    };
    for (int i = 0; i < 6000; ++i) {
        std::string folder = std::string("/") + words[next() % 8] + "/" + words[next() % 8] + std::to_string(next() % 40);
        std::string name = std::string(words[next() % 8]) + (next() % 2 ? "-" : "") + words[next() % 8] + "." + exts[next() % 3];
        // Ages spread over sixty days, so recency bonuses and the three-day cut of the empty query
        // both come into play.
        t.add(folder + "/" + name, kSearchNow - next() % (60 * 86400));
    }
    std::vector<RootLabel> roots = {{"/r", ""}};
    // These cover the recent list, one character, prefix, whole word, fuzzy, folder only,
    // accented, and folder with name. No word or extension holds a z, so the last compares two
    // empty results.
    for (const char* text : {"", "r", "rep", "report", "rprt", "docs/", "r\xC3\xA9sum\xC3\xA9", "notes/plan", "zzz"}) {
        SCOPED_TRACE(text);
        SearchRequest request = makeSearchRequest(text, clampLimit(30), QueryTime{kSearchNow, 0}, roots);
        std::vector<QueryHit> one = runQuery(request, t.names, 1);
        std::vector<QueryHit> four = runQuery(request, t.names, 4);
        ASSERT_EQ(one.size(), four.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].path, four[i].path);
            EXPECT_EQ(one[i].score, four[i].score);
            EXPECT_EQ(one[i].matches, four[i].matches);
        }
    }
}

}  // namespace
}  // namespace qel::varnel
