#include <gtest/gtest.h>

#include "Capture/SaveLocationFolders.h"

namespace qel {
namespace {

const PathTools kPaths{"/Users/ada"};

TEST(PathTools, StandardAndAbbreviatedForms) {
    EXPECT_EQ(kPaths.standardized("~/Desktop/"), "/Users/ada/Desktop");
    EXPECT_EQ(kPaths.standardized("~"), "/Users/ada");
    EXPECT_EQ(kPaths.standardized("/a//./b/../c/"), "/a/c");
    EXPECT_EQ(kPaths.standardized("/../x"), "/x");
    EXPECT_EQ(kPaths.standardized("~bob/x"), "~bob/x");
    EXPECT_EQ(kPaths.standardized("rel/../x"), "rel/../x");  // only absolute paths resolve ".."
    EXPECT_EQ(kPaths.standardized(""), "");
    EXPECT_EQ(kPaths.abbreviated("/Users/ada/Pictures/"), "~/Pictures");
    EXPECT_EQ(kPaths.abbreviated("/Users/ada"), "~");
    EXPECT_EQ(kPaths.abbreviated("/Users/adam/x"), "/Users/adam/x");
}

TEST(SaveLocationFolders, ChooseSelectAndPrune) {
    SaveLocationFolders f(std::nullopt, {"/a", "/b", "/c"}, kPaths);
    f.choose("/x/y/", kPaths);
    EXPECT_EQ(f.current(), "/x/y");
    EXPECT_EQ(f.recent(), (std::vector<std::string>{"/x/y", "/a", "/b"}));
    f.choose("/b", kPaths);
    EXPECT_EQ(f.recent(), (std::vector<std::string>{"/b", "/x/y", "/a"}));
    f.choose("", kPaths);
    EXPECT_EQ(f.current(), "/b");
    f.select("/z", kPaths);
    EXPECT_EQ(f.current(), "/b");
    f.select("/a/", kPaths);
    EXPECT_EQ(f.current(), "/a");
    f.select(std::nullopt, kPaths);
    EXPECT_EQ(f.current(), std::nullopt);

    const SaveLocationFolders g("/a", {"/a", "/b"}, kPaths);
    int calls = 0;
    const SaveLocationFolders p = g.pruned([&](const std::string& s) {
        ++calls;
        return s != "/a";
    });
    EXPECT_EQ(p.current(), std::nullopt);
    EXPECT_EQ(p.recent(), std::vector<std::string>{"/b"});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(SaveLocationFolders("~/Shots", {}, kPaths).current(), "/Users/ada/Shots");
}

}  // namespace
}  // namespace qel
