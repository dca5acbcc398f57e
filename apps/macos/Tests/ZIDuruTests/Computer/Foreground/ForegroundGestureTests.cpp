/*
 * Checks what a foreground gesture says about itself and how text is cut up for typing. The flags
 * tell whether a gesture uses the keyboard, can move focus or goes through text composition, and
 * the summary is the phrase used in sentences shown later. Text is split at newlines and into
 * pieces of at most 64 UTF-16 units, without breaking a visible character.
 */
#include "Computer/Foreground/ForegroundGesture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

using G = ForegroundGesture;
using K = ComputerKeyName;
using M = ComputerModifier;

TEST(ForegroundGesture, Properties) {
    struct Case {
        const char* name;
        G gesture;
        bool keyboard, movesFocus, composes;
        std::optional<std::string> summary;
    };
    // Return, and text holding a newline scalar, count as moving focus, but tab does not. A chord
    // composes when its key yields a character and neither cmd nor ctrl is held; shift and option
    // do not prevent it. Summaries count visible characters, so two emoji joined by a zero-width
    // joiner are one.
    const Case cases[] = {
        {"click", G::click({1, 2}, 1), false, true, false, "click"},
        {"double click", G::click({1, 2}, 2), false, true, false, "double-click"},
        {"triple click", G::click({1, 2}, 3), false, true, false, "click"},
        {"drag", G::drag({1, 2}, {3, 4}), false, false, false, "drag"},
        {"focus", G::focus("e1", geometry::Point{5, 6}), false, true, false, std::nullopt},
        {"return with cmd", G::chord(K::return_, {M::cmd}), true, true, false, "press cmd+return"},
        {"return alone", G::chord(K::return_), true, true, false, "press return"},
        {"tab", G::chord(K::tab), true, false, false, "press tab"},
        {"cmd shift a", G::chord(K::a, {M::cmd, M::shift}), true, false, false, "press cmd+shift+a"},
        {"shift option a", G::chord(K::a, {M::shift, M::option}), true, false, true, "press shift+option+a"},
        {"digit", G::chord(K::digit7), true, false, true, "press 7"},
        {"space", G::chord(K::space), true, false, true, "press space"},
        {"ctrl space", G::chord(K::space, {M::ctrl}), true, false, false, "press ctrl+space"},
        {"f1", G::chord(K::f1), true, false, false, "press f1"},
        {"text", G::text("abc"), true, false, true, "type 3 characters"},
        {"one character", G::text("\xC3\xA9"), true, false, true, "type 1 character"},
        {"no characters", G::text(""), true, false, true, "type 0 characters"},
        {"emoji family counts once", G::text("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"), true, false, true,
         "type 1 character"},
        {"line separator", G::text("a\xE2\x80\xA8" "b"), true, true, true, "type 3 characters"},
        {"carriage return", G::text("a\r"), true, true, true, "type 2 characters"},
        {"next line", G::text("\xC2\x85"), true, true, true, "type 1 character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.gesture.usesKeyboard(), c.keyboard);
        EXPECT_EQ(c.gesture.movesFocus(), c.movesFocus);
        EXPECT_EQ(c.gesture.composes(), c.composes);
        EXPECT_EQ(c.gesture.summary(), c.summary);
    }
    EXPECT_EQ(G::click({1, 2}, 1).points(), (std::vector<geometry::Point>{{1, 2}}));
    EXPECT_EQ(G::drag({1, 2}, {3, 4}).points(), (std::vector<geometry::Point>{{1, 2}, {3, 4}}));
    // A focus gesture may carry a point, but it is not reported as a place the pointer goes to.
    // The point still takes part in equality, as the next check shows.
    EXPECT_TRUE(G::focus("e", geometry::Point{1, 1}).points().empty());
    EXPECT_NE(G::focus("e", geometry::Point{1, 1}), G::focus("e"));
    // Modifiers keep their given order, in equality as in the summary, so cmd+shift and shift+cmd
    // are different chords.
    EXPECT_NE(G::chord(K::a, {M::cmd, M::shift}), G::chord(K::a, {M::shift, M::cmd}));
}

// Joins pieces with a bar and writes a newline piece as a visible backslash and n, so a newline
// left inside a text piece would look different.
std::string show(const std::vector<ForegroundText::Piece>& pieces) {
    std::string out;
    for (const auto& p : pieces) {
        if (!out.empty()) out += "|";
        out += p.isNewline() ? "\\n" : std::get<std::string>(p.value);
    }
    return out;
}

TEST(ForegroundText, Pieces) {
    const std::string letters63(63, 'x');
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The limit counts UTF-16 units: 63 letters and an emoji need 65, so the emoji moves to the
    // next piece, while 62 and an emoji fill exactly 64.
    const Case cases[] = {
        {"empty", "", ""},
        {"two line feeds", "\n\n", "\\n|\\n"},
        {"crlf is one newline", "ab\r\ncd", "ab|\\n|cd"},
        {"leading newline", "\nab", "\\n|ab"},
        {"trailing newline", "ab\n", "ab|\\n"},
        {"every newline scalar", "a\x0B" "b\x0C" "c\xC2\x85" "d\xE2\x80\xA8" "e\xE2\x80\xA9", "a|\\n|b|\\n|c|\\n|d|\\n|e|\\n"},
        {"65 letters", std::string(65, 'y'), std::string(64, 'y') + "|y"},
        {"64 letters", std::string(64, 'y'), std::string(64, 'y')},
        {"63 letters and an emoji", letters63 + emoji, letters63 + "|" + emoji},
        {"62 letters and an emoji", std::string(62, 'x') + emoji, std::string(62, 'x') + emoji},
        {"a newline resets the count", std::string(40, 'a') + "\n" + std::string(40, 'b'),
         std::string(40, 'a') + "|\\n|" + std::string(40, 'b')},
    };
    for (const Case& c : cases) EXPECT_EQ(show(ForegroundText::pieces(c.text)), c.expected) << c.name;

    // A single character longer than the limit stays whole, in a piece of its own.
    std::string longCharacter = "e";
    // The letter and 70 accents make one character of 71 units, over the limit by itself.
    for (int i = 0; i < 70; ++i) longCharacter += "\xCC\x81";  // combining acute accents
    const auto pieces = ForegroundText::pieces("ab" + longCharacter + "c");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], ForegroundText::Piece::characters(longCharacter));
}

}  // namespace
}  // namespace qel
