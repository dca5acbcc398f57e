/*
 * Pins down how chord text becomes a key code with modifier flags, which refusal comes back for
 * text that cannot be pressed, and how typed text is cut into UTF-16 chunks. The two chord tests
 * share one parser and differ in outcome: a value compared whole, or a thrown failure whose code
 * and message are checked. The chunk test works on plain strings, so none of these tests needs a
 * simulated desktop.
 */
#include <gtest/gtest.h>

#include "Events/KeyMapping.h"

namespace qel {
namespace {

using driver::KeyMapping::Chord;
using driver::KeyMapping::parse;
namespace K = driver::KeyMapping;

TEST(KeyMapping, ParsesChords) {
    // Case, surrounding blanks and leading plus signs make no difference, and aliases of one
    // modifier collapse: super, meta and command together still give just the command flag.
    const std::pair<const char*, Chord> cases[] = {
        {"cmd+shift+t", {17, K::commandFlag | K::shiftFlag}},
        {" Cmd + S ", {1, K::commandFlag}},
        {"Return", {36, 0}},
        {"enter", {36, 0}},
        {"F5", {96, 0}},
        {"ctrl+option+alt+delete", {51, K::controlFlag | K::optionFlag}},
        {"super+meta+command+\t9", {25, K::commandFlag}},
        {"shift+\xE3\x80\x80"
         "a",
         {0, K::shiftFlag}},  // an ideographic space is a space separator
        {"++esc", {53, 0}},
    };
    for (const auto& [text, chord] : cases) {
        EXPECT_EQ(parse(text), chord) << text;
    }
}

TEST(KeyMapping, RefusesWhatItCannotPress) {
    // Everything before the last piece has to be a modifier, so "a+b" fails on 'a', while a lone
    // "shift" is looked up as a key. A chord ending in plus signs is quoted whole.
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty key chord"},
        {"+", "empty key chord"},
        {" + ", "empty key chord"},
        {"cmd++", "unsupported key 'cmd++'"},
        {"hyper+a", "unknown modifier 'hyper'"},
        {"a+b", "unknown modifier 'a'"},
        {"shift", "unsupported key 'shift'"},
        {"F13", "unsupported key 'F13'"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parse(text);
            // Reached only when parse returns instead of throwing.
            ADD_FAILURE() << text;
        } catch (const DriverFailure& failure) {
            EXPECT_EQ(failure.code, DriverRefusalCode::keyUnavailable);
            EXPECT_EQ(failure.message, std::optional<std::string>(message)) << text;
            EXPECT_FALSE(failure.mayHaveDispatched);
        }
    }
}

TEST(KeyboardRecipes, ChunksHoldAtMost64UnitsAndNeverSplitACharacter) {
    using driver::KeyboardRecipes::unicodeChunks;
    EXPECT_TRUE(unicodeChunks("").empty());
    auto letters = unicodeChunks(std::string(65, 'a'));
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_EQ(letters[0].size(), 64u);
    EXPECT_EQ(letters[1].size(), 1u);
    // An emoji of two units that would be the 64th and 65th moves whole to the next chunk.
    auto emoji = unicodeChunks(std::string(63, 'a') + "\xF0\x9F\x98\x80" + "b");
    ASSERT_EQ(emoji.size(), 2u);
    EXPECT_EQ(emoji[0].size(), 63u);
    EXPECT_EQ(emoji[1], std::u16string(u"\U0001F600b"));
    // One character longer than a chunk forms a chunk of its own.
    std::string long_cluster = "e";
    // Each pass appends U+0301, a combining accent of one UTF-16 unit, so the cluster is 1 + 70 =
    // 71 units.
    for (int i = 0; i < 70; ++i) long_cluster += "\xCC\x81";
    auto clusters = unicodeChunks("x" + long_cluster + "y");
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_EQ(clusters[1].size(), 71u);
}

}  // namespace
}  // namespace qel
