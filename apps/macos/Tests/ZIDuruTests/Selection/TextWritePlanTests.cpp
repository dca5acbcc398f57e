/*
 * Covers writing text into a target: whether the write is refused, what separator goes before the
 * text, how the text is cut into timed chunks, and where the caret stands as chunks are confirmed.
 * The refusal, separator and writability tests are tables over static calls. TypingPace and
 * PasteProgress keep state between calls: next hands out chunks with a due time until the text is
 * used up, and confirm moves the caret once the reported position fits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Selection/TextWritePlan.h"

namespace qel {
namespace {

using time::Duration;
using Mode = TextWriteParams::Mode;
using Reason = TextWritePlan::Reason;

Duration ms(std::int64_t n) { return Duration::milliseconds(n); }

TEST(TextWritePlan, RefusalFirstMatchWins) {
    struct Case {
        std::string name;
        Mode mode;
        TextWriteFacts facts;
        std::optional<Reason> expected;
    };
    // The facts are, in order, trusted, target present, secure input and selection present, and
    // they are checked in that order. In the second row a missing target and secure input both
    // apply, and the target is reported. A missing selection does not matter for the cursor mode.
    const Case cases[] = {
        {"nothing granted", Mode::cursor, {false, false, false, false}, Reason::notTrusted},
        {"gone before secure input", Mode::cursor, {true, false, true, false}, Reason::targetGone},
        {"secure input before selection", Mode::selection, {true, true, true, false}, Reason::secureInput},
        {"no selection to replace", Mode::selection, {true, true, false, false}, Reason::noSelection},
        {"no selection to follow", Mode::afterSelection, {true, true, false, false}, Reason::noSelection},
        {"the caret needs no selection", Mode::cursor, {true, true, false, false}, std::nullopt},
        {"everything in place", Mode::afterSelection, {true, true, false, true}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TextWritePlan::refusal(c.mode, c.facts), c.expected) << c.name;
}

TEST(TextWritePlan, InsertionSeparator) {
    struct Case {
        std::string name;
        Mode mode;
        std::optional<std::string> selected;
        std::string expected;
    };
    // Only afterSelection puts anything in front. A line break inside the selected text, be it LF,
    // CR LF or U+2028, calls for a blank line; otherwise, and when the selected text is unknown, a
    // single space is used.
    const Case cases[] = {
        {"after a paragraph", Mode::afterSelection, "one\ntwo", "\n\nX"},
        {"after a line separator", Mode::afterSelection, "one\u2028two", "\n\nX"},
        {"after CR LF", Mode::afterSelection, "a\r\nb", "\n\nX"},
        {"after a word", Mode::afterSelection, "word", " X"},
        {"selection unknown", Mode::afterSelection, std::nullopt, " X"},
        {"replacing", Mode::selection, "one\ntwo", "X"},
        {"at the caret", Mode::cursor, std::nullopt, "X"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextWritePlan::insertion("X", c.mode, c.selected), c.expected) << c.name;
}

TEST(WriteTargetWritability, RefusedOnlyWhenNothingTakesText) {
    using A = WriteTargetWritability::Ancestor;
    using S = WriteTargetWritability::Settable;
    struct Case {
        std::string name;
        A ancestor;
        std::optional<std::string> role;
        S value, selected;
        bool expected;
    };
    // Doubt counts in favour of writing: an unknown ancestor or value, a text role, or settable
    // selected text is enough for true. For the refusal, unsupported weighs the same as
    // notSettable.
    const Case cases[] = {
        {"nothing takes text", A::absent, "AXButton", S::notSettable, S::unsupported, false},
        {"a text role", A::absent, "AXTextArea", S::notSettable, S::unsupported, true},
        {"value unknown", A::absent, "AXButton", S::unknown, S::unsupported, true},
        {"ancestor unknown", A::unknown, std::nullopt, S::notSettable, S::notSettable, true},
        {"selected text settable", A::absent, std::nullopt, S::unsupported, S::settable, true},
        {"no role", A::absent, std::nullopt, S::unsupported, S::notSettable, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteTargetWritability::writable(c.ancestor, c.role, c.value, c.selected), c.expected) << c.name;
    }
}

std::vector<TypingPace::Chunk> drain(TypingPace& pace, Duration start, Duration step) {
    std::vector<TypingPace::Chunk> chunks;
    Duration now = start;
    while (auto chunk = pace.next(now)) {
        chunks.push_back(*chunk);
        now += step;
        if (chunks.size() > 1000) break;
    }
    return chunks;
}

TEST(TypingPace, HundredPacedCharactersATickApart) {
    TypingPace pace(std::string(100, 'a'), true, false, true);
    const auto chunks = drain(pace, Duration::zero(), TypingPace::tick);
    ASSERT_EQ(chunks.size(), 25u);
    for (const auto& chunk : chunks) EXPECT_EQ(chunk.text.size(), 4u);
    EXPECT_EQ(chunks.back().due, ms(480));
    EXPECT_TRUE(chunks.back().isLast);
    EXPECT_FALSE(chunks[23].isLast);
}

TEST(TypingPace, UnpacedAndShortWritesAreOneChunk) {
    struct Case {
        std::string name;
        std::string text;
        bool typing, reduceMotion, caretTracked;
    };
    // An unpaced write is due at the moment it is asked for, here 70 ms, and leaves nothing for a
    // second call. Three characters go the same way even when paced, being fewer than the base
    // chunk of 4.
    const Case cases[] = {
        {"typing off", "0123456789", false, false, true},
        {"reduce motion", "0123456789", true, true, true},
        {"caret not tracked", "0123456789", true, false, false},
        {"three characters paced", "abc", true, false, true},
    };
    for (const auto& c : cases) {
        TypingPace pace(c.text, c.typing, c.reduceMotion, c.caretTracked);
        const auto first = pace.next(ms(70));
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(*first, (TypingPace::Chunk{c.text, ms(70), true})) << c.name;
        EXPECT_FALSE(pace.next(ms(90))) << c.name;
    }
}

TEST(TypingPace, CountsCharactersNotBytes) {
    // Four flags and a family: five characters, sent whole.
    TypingPace pace("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EF\U0001F1F5\U0001F1EE\U0001F1F9"
                    "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                    true, false, true);
    // Eight regional indicators pair up into four flags, and the joiners bind three emoji into one
    // family. The first chunk of 4 characters is therefore 32 bytes long, and the family waits for
    // the next one.
    EXPECT_EQ(pace.restCount(), 5);
    const auto first = pace.next(Duration::zero());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EF\U0001F1F5\U0001F1EE\U0001F1F9");
    EXPECT_FALSE(first->isLast);
}

TEST(TypingPace, DueTimes) {
    TypingPace late(std::string(100, 'a'), true, false, true);
    ASSERT_TRUE(late.next(ms(1180)));
    // At 1180 ms one tick is left before 1200, so two chunks share the 100 characters and the
    // first took 50. Asking early, at 1190, does not bring the second forward: it stays a full
    // tick behind the first.
    const auto rest = late.next(ms(1190));
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->due, ms(1200));
    EXPECT_EQ(rest->text.size(), 50u) << "no budget left: the rest goes at once";
    EXPECT_TRUE(rest->isLast);

    TypingPace same(std::string(100, 'a'), true, false, true);
    ASSERT_TRUE(same.next(ms(5)));
    const auto second = same.next(ms(5));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->due, ms(25));
}

TEST(TypingPace, SizeOfAChunk) {
    struct Case {
        std::string name;
        std::int64_t count;
        Duration due, cycle;
        std::int64_t expected;
    };
    // The count is divided by the chunks that still fit up to 1200 ms, the current one included,
    // and rounded up; the result is at least 4 unless fewer characters are left. At 1000 ms there
    // are 200 / 20 = 10 more cycles, so 122 / 11 is about 11.09 and gives 12. A cycle of zero or
    // less cannot divide the time, so everything goes at once.
    const Case cases[] = {
        {"at the start 60 cycles remain", 100, Duration::zero(), ms(20), 4},
        {"large texts take more per cycle", 1000, Duration::zero(), ms(20), 17},
        {"per is rounded up", 122, ms(1000), ms(20), 12},
        {"a remainder below the cycle sends all", 7, ms(1190), ms(20), 7},
        {"fewer characters than the base chunk", 2, Duration::zero(), ms(20), 2},
        {"a zero cycle answers the whole count", 50, Duration::zero(), Duration::zero(), 50},
        {"a negative cycle answers the whole count", 50, Duration::zero(), ms(-20), 50},
    };
    for (const auto& c : cases) EXPECT_EQ(TypingPace::size(c.count, c.due, c.cycle), c.expected) << c.name;
}

TEST(TypingPace, ConfirmationLimit) {
    EXPECT_EQ(TypingPace::confirmationLimit({"x", ms(0), true}, Duration::seconds(2)), Duration::zero());
    EXPECT_EQ(TypingPace::confirmationLimit({"x", ms(0), false}, ms(500)), Duration::seconds(1));
    EXPECT_EQ(TypingPace::confirmationLimit({"x", ms(0), true}, ms(400)), ms(1500));
}

TEST(PasteProgress, CaretMovesOnlyWhenTheChunkArrived) {
    PasteProgress after(10, 5, Mode::afterSelection);
    EXPECT_EQ(after.caret(), 15);
    EXPECT_EQ(PasteProgress(10, 5, Mode::selection).caret(), 10);

    PasteProgress progress(3, 0, Mode::cursor);
    EXPECT_TRUE(progress.confirm("", 3));
    // A chunk has arrived when the reported position is the caret plus its length, 3 + 1 = 4. A
    // report of 3 fails and leaves the caret alone, so the same chunk can be confirmed again
    // later.
    EXPECT_FALSE(progress.confirm("a", 3));
    EXPECT_EQ(progress.caret(), 3);
    EXPECT_TRUE(progress.confirm("a", 4));
    EXPECT_EQ(progress.caret(), 4);
}

}  // namespace
}  // namespace qel
