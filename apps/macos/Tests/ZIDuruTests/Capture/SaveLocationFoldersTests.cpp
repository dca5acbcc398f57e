/*
 * Covers the path helpers and the save folder state built on them. Paths are brought to one
 * standard form before they are stored or compared, so spellings of the same folder match.
 * Choosing a folder makes it current and puts it first in a short recent list, while selecting
 * picks from that list. The current folder can also be read as a file URL, which gives the same
 * folder when chosen again.
 */
#include <gtest/gtest.h>

#include "Capture/SaveLocationFolders.h"

namespace qel {
namespace {

const PathTools kPaths{"/Users/ada"};

// A failed parse is recorded and an empty URL returned, so the calling test runs on.
url::Url folder(std::string_view text) {
    std::optional<url::Url> u = url::Url::parse(text);
    EXPECT_TRUE(u) << text;
    return u.value_or(url::Url{});
}

TEST(PathTools, StandardAndAbbreviatedForms) {
    EXPECT_EQ(kPaths.standardized("~/Desktop/"), "/Users/ada/Desktop");
    EXPECT_EQ(kPaths.standardized("~"), "/Users/ada");
    EXPECT_EQ(kPaths.standardized("/a//./b/../c/"), "/a/c");
    EXPECT_EQ(kPaths.standardized("/../x"), "/x");
    // A tilde is expanded alone or before a slash; another user's home is left as written.
    EXPECT_EQ(kPaths.standardized("~bob/x"), "~bob/x");
    EXPECT_EQ(kPaths.standardized("rel/../x"), "rel/../x");  // only absolute paths resolve ".."
    EXPECT_EQ(kPaths.standardized(""), "");
    EXPECT_EQ(kPaths.abbreviated("/Users/ada/Pictures/"), "~/Pictures");
    EXPECT_EQ(kPaths.abbreviated("/Users/ada"), "~");
    // The home path must end at a path component, so a longer name that begins with it is not
    // shortened.
    EXPECT_EQ(kPaths.abbreviated("/Users/adam/x"), "/Users/adam/x");
}

TEST(SaveLocationFolders, ChooseSelectAndPrune) {
    SaveLocationFolders f(std::nullopt, {"/a", "/b", "/c"}, kPaths);
    // The list holds three folders, so the new one pushes out /c.
    f.choose(folder("file:///x/y/"), kPaths);
    EXPECT_EQ(f.current(), "/x/y");
    EXPECT_EQ(f.recent(), (std::vector<std::string>{"/x/y", "/a", "/b"}));
    // A folder already in the list moves to the front and is not added twice.
    f.choose(folder("file:///b"), kPaths);
    EXPECT_EQ(f.recent(), (std::vector<std::string>{"/b", "/x/y", "/a"}));
    // A URL without a path changes nothing.
    f.choose(folder("file://"), kPaths);
    EXPECT_EQ(f.current(), "/b");
    // Selecting a folder that is not in the recent list is ignored. /a/ below is accepted because
    // it is standardized before the lookup.
    f.select("/z", kPaths);
    EXPECT_EQ(f.current(), "/b");
    f.select("/a/", kPaths);
    EXPECT_EQ(f.current(), "/a");
    f.select(std::nullopt, kPaths);
    EXPECT_EQ(f.current(), std::nullopt);

    const SaveLocationFolders g("/a", {"/a", "/b"}, kPaths);
    int calls = 0;
    // /a is both current and recent, yet the check runs twice in all, once for each distinct
    // folder. A rejected folder leaves both places.
    const SaveLocationFolders p = g.pruned([&](const std::string& s) {
        ++calls;
        return s != "/a";
    });
    EXPECT_EQ(p.current(), std::nullopt);
    EXPECT_EQ(p.recent(), std::vector<std::string>{"/b"});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(SaveLocationFolders("~/Shots", {}, kPaths).current(), "/Users/ada/Shots");
}

TEST(SaveLocationFolders, ChooseTakesAFolderUrlDecoded) {
    struct Case {
        const char* url;
        std::optional<std::string> current;
    };
    // Decoding comes first: 100%25/./a/../b becomes 100%/./a/../b and then 100%/b. A refused URL
    // leaves the current folder unset and the recent list empty.
    const Case cases[] = {
        {"file:///Volumes/My%20Shots/", "/Volumes/My Shots"},
        {"file:///tmp/100%25/./a/../b", "/tmp/100%/b"},
        {"file:///tmp/caf%C3%A9", "/tmp/caf\u00e9"},
        {"FILE:///tmp/upper", "/tmp/upper"},
        {"file://localhost/tmp/host", "/tmp/host"},
        {"/tmp/plain%20path", "/tmp/plain path"},
        {"file:///tmp/bad%FF", std::nullopt},  // not UTF-8 once decoded
        {"https://example.com/tmp/web", std::nullopt},
        {"file:///", "/"},
    };
    for (const Case& c : cases) {
        SaveLocationFolders f;
        f.choose(folder(c.url), kPaths);
        EXPECT_EQ(f.current(), c.current) << c.url;
        EXPECT_EQ(f.recent().size(), c.current ? 1u : 0u) << c.url;
    }
}

TEST(SaveLocationFolders, CurrentUrlIsAFolderUrl) {
    EXPECT_EQ(SaveLocationFolders().currentURL(), std::nullopt);
    const SaveLocationFolders f("/Volumes/My Shots/100%", {}, kPaths);
    const std::optional<url::Url> u = f.currentURL();
    ASSERT_TRUE(u);
    // The percent sign is encoded as well, or decoding could not restore the name. The closing
    // slash marks a folder, and the root does not get a second one.
    EXPECT_EQ(u->build(), "file:///Volumes/My%20Shots/100%25/");
    EXPECT_EQ(SaveLocationFolders("/", {}, kPaths).currentURL()->build(), "file:///");

    SaveLocationFolders back;
    back.choose(*u, kPaths);
    EXPECT_EQ(back.current(), f.current()) << "a chosen current URL gives the same folder";
}

}  // namespace
}  // namespace qel
