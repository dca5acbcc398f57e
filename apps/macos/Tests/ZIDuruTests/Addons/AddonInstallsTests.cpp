/*
 * Checks which add-on installs are accepted, on a real directory tree with symbolic links, since
 * the decision depends on where paths lead and not just on how they are written. The fixture
 * builds the tree for each test; validate() answers with the resolved entries or a problem, and
 * describe() turns either into one string to compare. decode() is then run on a whole list, where
 * a refused root is set apart by id while a malformed document throws. The last two tests need no
 * tree: they cover the written form of paths and the escaping of file URLs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Addons/AddonInstalls.h"
#include "platform/files/Files.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// The messages are compared word for word, so a change of wording in the add-on code has to be
// repeated here.
constexpr std::string_view kRootNotNormalized = "The install root is not a normalized absolute path.";
constexpr std::string_view kRootOutside = "The install root is outside the add-ons directory.";

// data/addons/{good,escape}, data/addons2, data/outside, and links between them.
class AddonTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string of its
        // own.
        std::string pattern = (fs::temp_directory_path() / "qel-addons-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The temporary folder may itself be reached through a link, as /var is on macOS.
        // Resolving it first makes the expected paths equal to the resolved ones that validate()
        // returns.
        base_ = *files::realPath(pattern);
        data_ = base_ + "/data";
        addons_ = data_ + "/addons";
        fs::create_directories(addons_ + "/good/bin");
        fs::create_directories(addons_ + "/escape");
        fs::create_directories(data_ + "/addons2/sneaky");
        fs::create_directories(data_ + "/outside");
        std::ofstream(addons_ + "/good/bin/tool") << "#!/bin/sh\n";
        std::ofstream(data_ + "/outside/secret") << "secret\n";
        // A relative link target counts from the link's own folder, so alias leads to
        // good/bin/tool.
        fs::create_symlink("tool", addons_ + "/good/bin/alias");
        fs::create_symlink(data_ + "/outside/secret", addons_ + "/escape/evil");
        // Two links in opposite directions: rootlink lies inside the add-ons directory and leads
        // out, alias lies outside and leads in.
        fs::create_symlink(data_ + "/outside", addons_ + "/rootlink");
        fs::create_symlink(addons_ + "/good", data_ + "/alias");
    }
    // Removes links as links, without following them.
    void TearDown() override { fs::remove_all(base_); }

    std::string base_, data_, addons_;
};

// A problem gives its message; a success gives "ok" followed by name=path for each entry.
std::string describe(const std::variant<AddonInstalls::EntryURLs, AddonInstalls::Problem>& r) {
    if (const auto* p = std::get_if<AddonInstalls::Problem>(&r)) return p->message;
    std::string out = "ok";
    for (const auto& [name, url] : std::get<AddonInstalls::EntryURLs>(r)) out += " " + name + "=" + url.path;
    return out;
}

// An entry must lie below its root both as written and once its links are followed. escape/evil is
// written inside but leads out; data/alias/bin/tool leads inside but is written outside; both are
// refused. One bad entry refuses the whole install, as the missing one does beside a good tool.
TEST_F(AddonTree, ValidatesAgainstTheRealTree) {
    const std::string good = addons_ + "/good";
    const std::string tool = good + "/bin/tool";
    struct Case {
        const char* name;
        std::string root;
        std::map<std::string, std::string> entries;
        std::string expected;
    } cases[] = {
        {"an install with its entries resolved", good, {{"tool", tool}, {"alias", good + "/bin/alias"}},
         "ok alias=" + tool + " tool=" + tool},
        {"an install without entries", good, {}, "ok"},
        {"the add-ons directory itself is not a root", addons_, {}, std::string(kRootOutside)},
        {"a sibling whose name begins with addons", data_ + "/addons2/sneaky", {}, std::string(kRootOutside)},
        {"a root through a link out of the add-ons directory", addons_ + "/rootlink", {}, std::string(kRootOutside)},
        {"a root that does not exist", addons_ + "/missing", {}, std::string(kRootOutside)},
        {"a root with a trailing slash", good + "/", {}, std::string(kRootNotNormalized)},
        {"a root with a double slash", addons_ + "//good", {}, std::string(kRootNotNormalized)},
        {"a relative root", "addons/good", {}, std::string(kRootNotNormalized)},
        {"an entry link leaving its root", addons_ + "/escape", {{"evil", addons_ + "/escape/evil"}},
         "The entry evil is outside its install root."},
        {"an entry written through a link into the root", good, {{"tool", data_ + "/alias/bin/tool"}},
         "The entry tool is outside its install root."},
        {"a missing entry", good, {{"tool", tool}, {"gone", good + "/bin/gone"}}, "The entry gone is outside its install root."},
        {"an entry that is the root itself", good, {{"self", good}}, "The entry self is outside its install root."},
        {"an entry with a dot piece", good, {{"dot", good + "/bin/./tool"}}, "The entry dot is outside its install root."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(AddonInstalls::validate(c.root, c.entries, addons_)), c.expected) << c.name;
    }
}

TEST_F(AddonTree, DecodesTheListAndKeepsBadInstallsApart) {
    const std::string good = addons_ + "/good";
    // Members the decoder does not know, "version" and "extra", are passed over. Add-ons b and c,
    // with "installed" absent or null, end up neither among the entries nor among the refused.
    const std::string doc = R"({"version":3,"addons":[)"
                            R"({"id":"a","installed":{"root":")" + good + R"(","entries":{"tool":")" + good +
                            R"(/bin/tool"},"extra":1}},)"
                            R"({"id":"b"},)"
                            R"({"id":"c","installed":null},)"
                            R"({"id":"d","installed":{"root":")" + addons_ + R"(","entries":{}}},)"
                            R"({"id":"d","installed":{"root":")" + good + R"(","entries":{}}}]})";
    const auto installs = AddonInstalls::decode(doc, data_);
    // The two are a and d; d is there through its second listing.
    EXPECT_EQ(installs.entries.size(), 2u);
    EXPECT_EQ(installs.entry("a", "tool"), (FileURL{good + "/bin/tool", false}));
    EXPECT_EQ(installs.entry("a", "other"), std::nullopt);
    EXPECT_EQ(installs.entry("b", "tool"), std::nullopt);
    // An id listed twice keeps the last value of each map, so it stands in both.
    EXPECT_EQ(installs.refused, (std::map<std::string, std::string>{{"d", std::string(kRootOutside)}}));
    EXPECT_TRUE(installs.entries.contains("d"));
    // An empty list equals none().
    EXPECT_EQ(AddonInstalls::decode(R"({"addons":[]})", data_ + "/"), AddonInstalls::none());

    // A wrong shape fails the whole document, unlike a bad root: no list, no id, no entries, a
    // number as a path, broken JSON, empty text.
    for (const char* bad : {R"({})", R"({"addons":[{"installed":null}]})", R"({"addons":[{"id":"a","installed":{"root":"/x"}}]})",
                            R"({"addons":[{"id":"a","installed":{"root":"/x","entries":{"t":3}}}]})", "[", ""}) {
        EXPECT_THROW(AddonInstalls::decode(bad, data_), json::DecodingError) << bad;
    }
}

TEST(AddonInstalls, NormalizedAbsolutePaths) {
    // The root "/" is refused as well, along with doubled or trailing slashes and the pieces "."
    // and "..".
    for (const char* p : {"/", "//a", "/a/", "/a//b", "/a/./b", "/a/../b", "a/b", "", "/.", "/.."}) {
        EXPECT_FALSE(AddonInstalls::isNormalizedAbsolute(p)) << p;
    }
    // A dot is refused only as a whole piece: ".b" and "..c" are ordinary names, and so is a
    // single space.
    for (const char* p : {"/a", "/a/b", "/a/.b/..c", "/ /b"}) EXPECT_TRUE(AddonInstalls::isNormalizedAbsolute(p)) << p;
}

// The space becomes %20 and the # becomes %23, as a bare # would start a URL's fragment; the
// slashes stay.
TEST(AddonInstalls, FileURLsEscapeTheirPath) {
    EXPECT_EQ((FileURL{"/a b/c#d", false}.absoluteString()), "file:///a%20b/c%23d");
}

}  // namespace
}  // namespace qel
