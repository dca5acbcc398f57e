/*
 * Checks the list of answer pages on a card, then two small helpers for showing an answer and
 * writing it out. A question adds a page under an id the caller supplies, and later updates find
 * the page by that id. At most one answer is seen running, so a new question first ends the old
 * one and hands its id back for the caller to stop. The tests drive whole sequences of calls,
 * because what a call does depends on the pages, the shown index and the running answer left by
 * the calls before it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Island/AnswerArea.h"
#include "Island/CardAnswers.h"

namespace qel {
namespace {

// A range whose ask key ignores its label, so two ranges can differ yet ask the same.
struct Range {
    std::vector<std::int64_t> key;
    std::string label;
    // Only this key decides whether two ranges ask the same thing; operator== compares the label
    // as well.
    std::vector<std::int64_t> askKey() const { return key; }
    friend bool operator==(const Range&, const Range&) = default;
};

// The nested Range name lets the concept reach the range type through Ask. It is written
// qel::Range so that the alias does not refer to itself, and the lookup still finds the type
// inside the unnamed namespace.
struct Ask {
    using Range = qel::Range;
    std::string id;
    std::string question;
    Range range;
    // Id of the answer being regenerated; empty for a plain question.
    std::optional<std::string> replacing;
    friend bool operator==(const Ask&, const Ask&) = default;
};

enum class Quick { summarize, translate };

using Answers = CardAnswers<Ask, Quick>;
using Phase = CardAnswerPhase;
// Checked by the compiler, so a type that no longer meets the concept stops the build before a
// test runs.
static_assert(CardAsk<Ask>);
static_assert(!CardAskRange<int>);

const Range kAll{{0, 100}, "all"};
const Range kTop{{0, 50}, "top"};

// The last two parameters have the same type, so swapping them would still compile: replacing goes
// into the Ask, while stopping is the id of the answer to end.
Answers::Asked asked(std::string id, std::string question, Range range, std::optional<std::string> replacing,
                     std::optional<std::string> stopping) {
    return Answers::Asked::asked(Ask{std::move(id), std::move(question), std::move(range), std::move(replacing)},
                                 std::move(stopping));
}

TEST(CardAnswers, AskingTheSameTurnsToTheLastEqualPage) {
    Answers a;
    EXPECT_EQ(a.ask("why?", Quick::summarize, kAll, "a1"), asked("a1", "why?", kAll, std::nullopt, std::nullopt));
    EXPECT_TRUE(a.apply("a1", Phase::done, "because"));
    // The question is the same, but the key {0, 50} differs from {0, 100}, so this adds a page.
    EXPECT_EQ(a.ask("why?", std::nullopt, kTop, "a2"), asked("a2", "why?", kTop, std::nullopt, std::nullopt));
    EXPECT_TRUE(a.apply("a2", Phase::streaming, "be"));
    // The label differs from kTop but the key does not, so the page already there is shown and
    // flashed, and the id a3 goes unused.
    EXPECT_EQ(a.ask("why?", std::nullopt, Range{{0, 50}, "renamed"}, "a3"), Answers::Asked::paged())
        << "equal ask keys: the streaming page is shown again";
    EXPECT_EQ(a.current(), 1u);
    EXPECT_EQ(a.flash(), 1);
    EXPECT_EQ(a.running()->askID(), "a2") << "a running answer goes on";
    ASSERT_TRUE(a.pages()[0].quick().has_value());
    EXPECT_EQ(a.pages()[0].quick(), Quick::summarize);
}

// What becomes of an interrupted page depends on its text: one with partial text stays as stopped,
// one still thinking with none is removed. In the second half b1 goes, so b2 ends up at index 0.
TEST(CardAnswers, AskingStopsTheRunningAnswer) {
    Answers a;
    a.ask("one", std::nullopt, kAll, "a1");
    a.apply("a1", Phase::streaming, "partial");
    EXPECT_EQ(a.ask("two", std::nullopt, kAll, "a2"), asked("a2", "two", kAll, std::nullopt, "a1"));
    EXPECT_EQ(a.pages()[0].phase(), Phase::stopped);
    EXPECT_EQ(a.pages()[0].text(), "partial");

    Answers b;
    b.ask("one", std::nullopt, kAll, "b1");
    EXPECT_EQ(b.ask("two", std::nullopt, kAll, "b2"), asked("b2", "two", kAll, std::nullopt, "b1"));
    ASSERT_EQ(b.pages().size(), 1u) << "a thinking page with no text goes away";
    EXPECT_EQ(b.pages()[0].askID(), "b2");
    EXPECT_EQ(b.current(), 0u);
    EXPECT_EQ(b.stop(), "b2");
    EXPECT_TRUE(b.pages().empty());
    // With no page left, the index is empty and shown() gives null, so callers have to test for
    // both.
    EXPECT_EQ(b.current(), std::nullopt);
    EXPECT_EQ(b.shown(), nullptr);
    EXPECT_EQ(b.stop(), std::nullopt);
}

TEST(CardAnswers, Regenerating) {
    Answers empty;
    EXPECT_EQ(empty.regenerate(kAll, "x"), std::nullopt);

    Answers a;
    a.ask("why?", Quick::translate, kAll, "A");
    EXPECT_EQ(a.regenerate(kAll, "B"), std::nullopt) << "the shown page still runs";
    a.apply("A", Phase::done, "text");
    // The question and the quick action come from the shown page, the range from the caller. The
    // result is appended as a new page, and A stays in place.
    EXPECT_EQ(a.regenerate(kTop, "B"), asked("B", "why?", kTop, "A", std::nullopt));
    EXPECT_EQ(a.current(), 1u);
    EXPECT_EQ(a.pages()[1].quick(), Quick::translate);
    EXPECT_EQ(a.stop(), "B");
    EXPECT_EQ(a.pages().size(), 1u);
    EXPECT_EQ(a.current(), 0u) << "back to the page being regenerated";

    a.regenerate(kAll, "C");
    EXPECT_TRUE(a.apply("C", Phase::stopped, "some"));
    EXPECT_EQ(a.pages()[1].phase(), Phase::stopped) << "a stopped update with a text keeps the page";
    EXPECT_EQ(a.pages()[1].text(), "some");
}

TEST(CardAnswers, RemovingAPageMovesCurrent) {
    Answers a;
    a.ask("q1", std::nullopt, kAll, "p1");
    a.apply("p1", Phase::done, "1");
    a.ask("q2", std::nullopt, kAll, "p2");
    a.apply("p2", Phase::done, "2");
    a.regenerate(kAll, "p3");  // regenerates p2; current 2
    EXPECT_TRUE(a.page(-2));
    EXPECT_EQ(a.current(), 0u);
    // The removed page stood at index 2, after the shown one at 0, so the index must not move.
    EXPECT_TRUE(a.apply("p3", Phase::stopped, "")) << "removes the thinking page behind the shown one";
    EXPECT_EQ(a.pages().size(), 2u);
    EXPECT_EQ(a.current(), 0u);

    Answers b;
    b.ask("q1", std::nullopt, kAll, "p1");
    b.apply("p1", Phase::done, "1");
    b.regenerate(kAll, "p2");
    // A failure may still reach a finished page. It leaves p2 running, which is why the next call
    // is refused.
    b.apply("p1", Phase::failed, "late");
    b.regenerate(kAll, "p3");  // the shown page p2 still runs: refused
    EXPECT_EQ(b.pages().size(), 2u);
}

// Once a page is done, only a failure may still change it; streaming and stopped updates return
// false. An unknown id also returns false and changes nothing.
TEST(CardAnswers, StreamUpdates) {
    Answers a;
    a.ask("q", std::nullopt, kAll, "s");
    EXPECT_FALSE(a.apply("nope", Phase::done, "x"));
    EXPECT_TRUE(a.apply("s", Phase::streaming, "abc"));
    EXPECT_TRUE(a.apply("s", Phase::thinking, "ignored"));
    EXPECT_EQ(a.pages()[0].phase(), Phase::thinking);
    EXPECT_EQ(a.pages()[0].text(), "abc") << "thinking keeps the text";
    EXPECT_TRUE(a.apply("s", Phase::done, "abcd"));
    // The copy allows the whole state to be compared, so a refused update may not leave a trace in
    // any field that takes part in equality.
    const Answers before = a;
    EXPECT_FALSE(a.apply("s", Phase::streaming, "late"));
    EXPECT_FALSE(a.apply("s", Phase::stopped, "late"));
    EXPECT_EQ(a, before);
    EXPECT_TRUE(a.apply("s", Phase::failed, "broke")) << "a late failure replaces a done page's text";
    EXPECT_EQ(a.pages()[0].phase(), Phase::failed);
    EXPECT_EQ(a.pages()[0].text(), "broke");
    EXPECT_EQ(fromRawValue<CardAnswerPhase>("streaming"), Phase::streaming);
    EXPECT_EQ(fromRawValue<CardAnswerPhase>("running"), std::nullopt);
}

// The step is limited to the pages there are, and the result tells whether the index moved. From
// index 1 a step of INT64_MAX would overflow in a plain addition, which is undefined for signed
// numbers, so the limit has to apply before adding.
TEST(CardAnswers, Paging) {
    Answers a;
    EXPECT_FALSE(a.page(1));
    a.ask("q1", std::nullopt, kAll, "1");
    a.apply("1", Phase::done, "");
    a.ask("q2", std::nullopt, kAll, "2");
    EXPECT_TRUE(a.page(-5));
    EXPECT_EQ(a.current(), 0u);
    EXPECT_FALSE(a.page(-5));
    EXPECT_TRUE(a.page(INT64_MAX));
    EXPECT_EQ(a.current(), 1u);
    EXPECT_FALSE(a.page(INT64_MAX));
    EXPECT_TRUE(a.page(INT64_MIN));
    EXPECT_EQ(a.flash(), 0);
}

// The numbers are offset, content height, visible height, top inset and bottom inset; the flags
// mean hidden above and hidden below. At offset -10 the view spans -10 to 90 of 100, so 10 are
// hidden below. The fade on an overflowing side gets up to 16 and the other side what is left: 20
// gives 16 and 4. When both sides or neither overflow, the length is halved, and a negative length
// gives zero.
TEST(AnswerOverflow, EdgesAndFades) {
    using F = AnswerOverflow::Fades;
    EXPECT_EQ(AnswerOverflow(0, 100, 100, 0, 0), AnswerOverflow(false, false));
    EXPECT_EQ(AnswerOverflow(0, 100.6, 100, 0, 0), AnswerOverflow(false, true));
    EXPECT_EQ(AnswerOverflow(0.6, 100.6, 100, 0, 0), AnswerOverflow(true, false));
    EXPECT_EQ(AnswerOverflow(-10, 100, 100, 10, 10), AnswerOverflow(false, true)) << "at rest under a top inset";
    EXPECT_EQ(AnswerOverflow(false, true).fadeLengths(20), (F{4, 16}));
    EXPECT_EQ(AnswerOverflow(true, false).fadeLengths(20), (F{16, 4}));
    EXPECT_EQ(AnswerOverflow(true, true).fadeLengths(20), (F{10, 10}));
    EXPECT_EQ(AnswerOverflow(false, false).fadeLengths(20), (F{10, 10}));
    EXPECT_EQ(AnswerOverflow(true, false).fadeLengths(40), (F{16, 16}));
    EXPECT_EQ(AnswerOverflow(true, false).fadeLengths(-5), (F{0, 0}));
}

// The flag says whether there is a selection. With one, the primary key replaces the cursor mode
// by the selection mode, and the insert key gains a mode; without one the insert key writes
// nothing. A mode is offered only when one of the keys leads to it.
TEST(AnswerWriteOffer, ModesAndKeys) {
    using Mode = AnswerWriteOffer::Mode;
    using Key = AnswerWriteOffer::Key;
    const AnswerWriteOffer plain{"Notes", false};
    EXPECT_EQ(plain.write(Key::insert), std::nullopt);
    EXPECT_EQ(plain.write(Key::primary), Mode::cursor);
    EXPECT_TRUE(plain.offers(Mode::cursor));
    EXPECT_FALSE(plain.offers(Mode::selection));
    EXPECT_FALSE(plain.offers(Mode::afterSelection));
    EXPECT_EQ(plain.keys(Mode::cursor), "⌘↩");

    const AnswerWriteOffer selected{"Notes", true};
    EXPECT_EQ(selected.write(Key::primary), Mode::selection);
    EXPECT_EQ(selected.write(Key::insert), Mode::afterSelection);
    EXPECT_TRUE(selected.offers(Mode::selection));
    EXPECT_TRUE(selected.offers(Mode::afterSelection));
    EXPECT_FALSE(selected.offers(Mode::cursor));
    EXPECT_EQ(selected.keys(Mode::selection), "⌘↩");
    EXPECT_EQ(selected.keys(Mode::afterSelection), "⌥⌘↩");
}

}  // namespace
}  // namespace qel
