/*
 * Checks typed reading of preferences on the in-memory store, then what the JSON file store keeps
 * when another object opens the same path. A typed read answers only when the stored kind fits,
 * and otherwise looks the same as a missing key. The file tests also write JSON by hand, to show
 * what happens to damaged text and to kinds that preferences cannot hold.
 */
#include "platform/defaults/Preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include <filesystem>
#include <stdlib.h>

namespace qel::defaults {
namespace {

// A fresh directory, removed with its files at the end of the test.
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/qel-prefs-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(Preferences, KindsReadAsMissingOtherwise) {
    MemoryPreferences p;
    p.set("n", std::int64_t{3});
    p.set("d", 0.5);
    p.set("t", "yes");
    p.set("b", true);
    p.set("l", PreferenceValue::List{"a", 1.0});
    EXPECT_EQ(p.number("n"), 3);
    EXPECT_EQ(p.number("d"), 0.5);
    EXPECT_EQ(p.number("t"), std::nullopt);  // a text is not a number
    EXPECT_EQ(p.number("b"), std::nullopt);  // nor is a truth value
    EXPECT_EQ(p.text("n"), std::nullopt);
    EXPECT_EQ(p.boolean("t"), std::nullopt);
    EXPECT_EQ(p.boolean("n"), std::nullopt);
    EXPECT_EQ(p.truthValue("n"), true);  // numbers read as truth values only here
    p.set("zero", 0.0);
    EXPECT_EQ(p.truthValue("zero"), false);
    // The list mixes a text and a number, so reading it as texts gives nothing at all, not just
    // the one text.
    EXPECT_EQ(p.texts("l"), std::nullopt);
    EXPECT_EQ(p.list("l")->size(), 2u);
    p.remove("n");
    // Removing a key that was never set is harmless.
    p.remove("never");
    EXPECT_EQ(p.value("n"), std::nullopt);
}

TEST(Preferences, JsonFileKeepsValuesAcrossOpenings) {
    TempDir dir;
    const std::string path = dir.path + "/prefs.json";
    {
        JsonFilePreferences p(path);
        p.set("a", "x");
        p.set("n", std::int64_t{7});
        p.set("l", PreferenceValue::List{PreferenceValue::List{1.0, 0.5}, "f"});
        p.set("inf", std::numeric_limits<double>::infinity());
        p.set("gone", true);
        p.remove("gone");
        EXPECT_EQ(p.lastError(), "");
    }
    JsonFilePreferences again(path);
    EXPECT_EQ(again.text("a"), "x");
    EXPECT_EQ(again.number("n"), 7);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(again.value("l"), (PreferenceValue(PreferenceValue::List{PreferenceValue::List{1.0, 0.5}, "f"})));
    EXPECT_EQ(again.value("inf"), std::nullopt);  // JSON holds no infinity
    EXPECT_EQ(again.value("gone"), std::nullopt);

    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next object opens it.
    std::ofstream(path) << "{\"a\": ";  // damaged
    JsonFilePreferences damaged(path);
    EXPECT_EQ(damaged.value("a"), std::nullopt);
    std::ofstream(path) << "{\"o\": {\"x\": 1}, \"m\": [1, {}], \"k\": null, \"s\": \"v\"}";
    JsonFilePreferences odd(path);
    EXPECT_EQ(odd.value("o"), std::nullopt);
    // One element that cannot be held drops the whole list, not just that element, while the sound
    // key "s" beside it is still read.
    EXPECT_EQ(odd.value("m"), std::nullopt);
    EXPECT_EQ(odd.value("k"), std::nullopt);
    EXPECT_EQ(odd.text("s"), "v");
}

}  // namespace
}  // namespace qel::defaults
