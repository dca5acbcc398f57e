/*
 * Checks the scope rules mostly through tables of inputs and expected answers: allowed extensions,
 * exclusion globs, gitignore-style patterns, directory names, work trees and the mapping from
 * absolute to display paths. Most tests build one matcher, rule set or scope and run each case
 * through it under SCOPED_TRACE, so a failure names its input. The directory test asks its name
 * questions before it creates any folder, then builds a small temporary tree, because the later
 * classification depends on what lies on disk.
 */
#include <gtest/gtest.h>

#include "Scope.h"
#include "TestTree.h"

namespace qel::varnel {
namespace {

using testing::TempTree;

// The text after the last dot decides, compared without case, and neither side of that dot may be
// empty: "a.tar.pdf" passes, while ".pdf" and "report." do not. The 17-letter extension starts
// with the allowed 16-letter one, so cutting it to 16 letters before comparing would wrongly
// accept it.
TEST(ScopeTest, ExtensionRule) {
    std::vector<std::string> pdf = {"pdf"};
    std::vector<std::string> long16 = {"abcdefghijklmnop"};
    struct Case {
        const std::vector<std::string>* set;
        const char* name;
        bool allowed;
    } cases[] = {
        {&pdf, "Report.PDF", true},   {&pdf, ".pdf", false},       {&pdf, "report.", false},
        {&pdf, "report.pdf.tmp", false}, {&pdf, "a.tar.pdf", true}, {&pdf, "pdf", false},
        {&long16, "x.abcdefghijklmnop", true}, {&long16, "x.abcdefghijklmnopq", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extensionAllowed(*c.set, c.name), c.allowed);
    }
}

TEST(ScopeTest, ExclusionGlobs) {
    auto matcher = buildExclusionMatcher(nullptr);
    // Stops the test on a null matcher, because the loop below dereferences it.
    ASSERT_TRUE(matcher);
    // Adding or dropping a default glob fails here until the count is updated too.
    EXPECT_EQ(defaultExclusions().size(), 68u);
    // Near misses mark the edges: "Library/Containers" itself stays while what lies below it goes,
    // "file.tmpx" is not "*.tmp", and "derivedData" shows that these globs are case-sensitive.
    struct Case {
        const char* relative;
        bool excluded;
    } cases[] = {
        {"Library/Containers/x/a.pdf", true},
        {"Library/Containers", false},
        {"a/Library/Group Containers/b", true},
        {".claude/backups/x.md", true},
        {"proj/.claude.json.bak", true},
        {".claude/settings.json", false},
        {".claude/.hidden", true},
        {"x/y/file.tmp", true},
        {"x/y/file.tmpx", false},
        {"deep/node_modules", true},
        {"repo/.git/config", true},
        {"repo/.git", false},
        {"Library/CloudStorage/Drive/a/.tmp.drive123/x", true},
        {"Library/CloudStorage/.tmp", true},  // a middle "**" spans no component too
        {"work/DerivedData", true},
        {"work/derivedData", false},
        {".cargo/registry/index", true},
        {".npm/_cacache", true},
        {".codex", true},
        {"Documents/Plan.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(matcher->excludes(c.relative), c.excluded);
    }
}

TEST(ScopeTest, GitignorePatterns) {
    // After C++ unescaping the parser sees a backslash before "#", which makes it a literal first
    // character instead of a comment. "!keep.log" has to follow "*.log", since a later matching
    // pattern overrides an earlier one.
    IgnoreRules rules = IgnoreRules::parse("# comment\n*.log\n!keep.log\n/build/\ndocs/*.md\n\\#hash\nspace\\ \n");
    struct Case {
        const char* path;
        bool isDir;
        IgnoreVerdict verdict;
    } cases[] = {
        {"a/b/x.log", false, IgnoreVerdict::Ignore},
        {"keep.log", false, IgnoreVerdict::Whitelist},
        {"build", true, IgnoreVerdict::Ignore},
        {"build", false, IgnoreVerdict::None},
        {"sub/build", true, IgnoreVerdict::None},
        {"docs/a.md", false, IgnoreVerdict::Ignore},
        {"docs/x/a.md", false, IgnoreVerdict::None},
        {"#hash", false, IgnoreVerdict::Ignore},
        {"main.c", false, IgnoreVerdict::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rules.match(c.path, c.isDir), c.verdict);
    }
}

// Many "**" components against a deep path: one table of component tests, not a search of every
// split (which took minutes per path for the line below).
TEST(ScopeTest, ManyDoubleStarsMatchLikeOne) {
    std::string line;
    // Sixteen groups can share the 21 directories below in C(36,15), about 5.6 billion, ways.
    for (int i = 0; i < 16; ++i) line += "**/";
    line += "*.x";
    std::string deep;
    for (int i = 0; i < 21; ++i) deep += "d" + std::to_string(i) + "/";
    IgnoreRules rules = IgnoreRules::parse(line);
    // The miss is the expensive case for a search by splits: it could return None only after
    // trying them all.
    EXPECT_EQ(rules.match(deep + "file.txt", false), IgnoreVerdict::None);
    EXPECT_EQ(rules.match(deep + "file.x", false), IgnoreVerdict::Ignore);
    // Here all sixteen "**" span zero components.
    EXPECT_EQ(rules.match("file.x", false), IgnoreVerdict::Ignore);
    EXPECT_FALSE(globMatch(line, deep + "file.txt"));
    EXPECT_TRUE(globMatch(line, deep + "file.x"));
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"a/**/b", "a/b", true},         {"a/**/b", "a/x/y/b", true},  {"a/**", "a", false},
        {"a/**", "a/x/y", true},         {"**", "a/b", true},          {"**/b/**/c", "x/b/y/c", true},
        {"**/b/**/c", "x/b/y/d", false}, {"a/*/c", "a/b/x/c", false},  {"**/**/b", "b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(globMatch(c.pattern, c.path), c.matches);
    }
}

// Classes compare bytes unsigned, as git does: "[\xC3\xA9-z]" is the byte C3 and the empty range A9-7A.
TEST(ScopeTest, ClassesCompareUnsignedBytes) {
    // With signed chars A9 would be -87 and the range up to 7A (122) would take in all of ASCII,
    // so "README.md" would be ignored.
    IgnoreRules rules = IgnoreRules::parse("[\xC3\xA9-z]*\n");
    EXPECT_EQ(rules.match("README.md", false), IgnoreVerdict::None);
    EXPECT_EQ(rules.match("b.txt", false), IgnoreVerdict::None);
    EXPECT_EQ(rules.match("!.txt", false), IgnoreVerdict::None);
    // The class takes one byte, C3, and the star takes the rest of the name.
    EXPECT_EQ(rules.match("\xC3\xA9t\xC3\xA9.txt", false), IgnoreVerdict::Ignore);
    EXPECT_TRUE(globMatch("[\x80-\xFF]x", "\xE2x"));
    EXPECT_FALSE(globMatch("[\x80-\xFF]x", "ax"));
    EXPECT_TRUE(globMatch("[!\x80-\xFF]x", "ax"));
}

TEST(ScopeTest, DirectoryNamesAndWorkTrees) {
    TempTree t;
    IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"pdf"}, t / "idx");
    // Library is excluded at depth 1 but not at depth 2, and "build" and ".github" are kept inside
    // a work tree. Matching ignores case, as "Node_Modules" and "Foo.APP" show, and ".app" must be
    // the whole extension.
    struct Case {
        const char* rel;
        std::size_t depth;
        bool inWorkTree;
        bool excluded;
    } cases[] = {
        {"Node_Modules", 1, false, true}, {"a/Foo.APP", 2, true, true},      {"a/my.application", 2, false, false},
        {"build", 1, false, true},        {"repo/build", 2, true, false},    {".github", 1, false, true},
        {"repo/.github", 2, true, false}, {"Library", 1, false, true},       {"Documents/Library", 2, false, false},
        {"LIBRARY", 1, false, true},      {"idx", 1, false, true},           {"Documents", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        std::string path = t / c.rel;
        std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(scopeExcludedName(scope, 0, path, name, c.depth, c.inWorkTree), c.excluded);
    }

    // The .git folder turns repo and everything below it into a work tree. The root above it stays
    // Plain, since a repository further down does not count.
    t.dir("repo/.git");
    t.dir("repo/src");
    t.dir("plain/src");
    t.file("secret/.metadata_never_index");
    EXPECT_EQ(scopeMatchGlobs(scope, t / "repo/src"), ScopeClass::WorkTree);
    EXPECT_EQ(scopeMatchGlobs(scope, t / "repo"), ScopeClass::WorkTree);
    EXPECT_EQ(scopeMatchGlobs(scope, t / "plain/src"), ScopeClass::Plain);
    EXPECT_EQ(scopeMatchGlobs(scope, t.path()), ScopeClass::Plain);
    EXPECT_EQ(scopeMatchGlobs(scope, t / "secret"), ScopeClass::Excluded);
    EXPECT_TRUE(scopeAllows(scope, t / "secret", true));  // the marker is not seen here

    // Inside a work tree a hidden file passes although only pdf is listed; outside it does not.
    // The next cases show that .DS_Store and the backup glob still apply there.
    EXPECT_TRUE(fileInScope(scope, 0, t / "repo/.env", ".env", true));
    EXPECT_FALSE(fileInScope(scope, 0, t / ".env", ".env", false));
    EXPECT_FALSE(fileInScope(scope, 0, t / "repo/.DS_Store", ".DS_Store", true));
    EXPECT_FALSE(fileInScope(scope, 0, t / "repo/.claude/backups/x.md", "x.md", true));
}

TEST(ScopeTest, RootsAndDisplayPaths) {
    // The second root lies inside the first, below the Library folder that the first root
    // excludes.
    IndexScope scope = testing::scopeFor(
        {{"/Users/ann", "", true}, {"/Users/ann/Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive", false}},
        {"pdf"}, "/Users/ann/.cache/idx");
    // A directory above a root is allowed although it belongs to none.
    EXPECT_TRUE(scopeAllows(scope, "/Users", true));
    EXPECT_FALSE(scopeAllows(scope, "/etc/passwd", false));
    EXPECT_FALSE(scopeAllows(scope, "/Users/ann/.cache/idx/names", true));
    EXPECT_FALSE(scopeAllows(scope, "/Users/ann/node_modules/x", true));
    EXPECT_TRUE(scopeAllows(scope, "/Users/ann/Documents/report.pdf", false));
    EXPECT_FALSE(scopeAllows(scope, "/Users/ann/Library/x.pdf", false));

    auto located = locateRoot(scope, "/Users/ann/Library/Mobile Documents/com~apple~CloudDocs/Notes/a.txt");
    ASSERT_TRUE(located);
    // Both roots contain this path; the deeper one wins.
    EXPECT_EQ(located->root, 1u);
    EXPECT_EQ(located->components, (std::vector<std::string>{"Notes", "a.txt"}));
    EXPECT_FALSE(locateRoot(scope, "/Users/ann/\xFF/a.txt"));
    // Roots match by whole components: "/Users/annex" shares the letters of "/Users/ann" but is
    // not below it.
    EXPECT_FALSE(locateRoot(scope, "/Users/annex/a.txt"));

    // An empty label adds nothing, so the first root itself becomes "", while the second puts
    // "/iCloud Drive" in front. Bytes that are not UTF-8 give no display path.
    EXPECT_EQ(scopeJoin(scope, 0, "/Users/ann/Documents/Plan.pdf"), "/Documents/Plan.pdf");
    EXPECT_EQ(scopeJoin(scope, 0, "/Users/ann"), "");
    EXPECT_EQ(scopeJoin(scope, 1, "/Users/ann/Library/Mobile Documents/com~apple~CloudDocs/Notes/a.txt"),
              "/iCloud Drive/Notes/a.txt");
    EXPECT_EQ(scopeJoin(scope, 1, "/Users/ann/Library/Mobile Documents/com~apple~CloudDocs"), "/iCloud Drive");
    EXPECT_FALSE(scopeJoin(scope, 0, "/Users/ann/\xFF.pdf"));
}

}  // namespace
}  // namespace qel::varnel
