/*
 * Checks the recording card from its input to its geometry. A RecordingCardSource first repairs
 * duration, pixel size and step order; a RecordingCardState built on it then moves the trim
 * handles, decides which steps the trim keeps and picks the highlighted step and the play start.
 * The layout functions in IslandMetrics take plain numbers and are checked apart from that state.
 * NaN, negative and oversized values run through the tables because they must end in a usable
 * number rather than spread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Island/RecordingCard.h"

namespace qel {
namespace {

using TrimEnd = RecordingTrim::End;
using IslandMetrics::ShellCardLayout;
using StepKind = RecordingCardStep::Kind;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Supplies a 1920 by 1200 movie, whose aspect is the 1.6 used in most layout rows below, so that
// the tests vary just the duration and the steps.
RecordingCardSource recordingSource(double duration, std::vector<RecordingCardStep> steps = {}) {
    return RecordingCardSource("rec-1", "/tmp/Recording.mov", duration, 1920, 1200, {1440, 900}, std::string("Notes"),
                               std::move(steps), false, std::nullopt, {});
}

TEST(RecordingCardSource, NormalisesItsInput) {
    // A duration of 0.02 is raised to 0.1 and a width of 0 to 1. The steps arrive at times 3, 1, 1
    // and must come out by time with a stable sort, since step indices are later used to name a
    // step.
    const RecordingCardSource tiny("r", "/m.mov", 0.02, 0, 1, {}, std::nullopt,
                                   {{3, StepKind::click, "a"}, {1, StepKind::key, "b"}, {1, StepKind::app, "c"}}, true, std::nullopt,
                                   {});
    EXPECT_EQ(tiny.duration, 0.1);
    EXPECT_EQ(tiny.pixelWidth, 1);
    EXPECT_EQ(tiny.pixelHeight, 1);
    const std::vector<RecordingCardStep> sorted = {{1, StepKind::key, "b"}, {1, StepKind::app, "c"}, {3, StepKind::click, "a"}};
    EXPECT_EQ(tiny.steps, sorted) << "equal times keep their given order";
    EXPECT_EQ(RecordingCardSource("r", "/m.mov", kNaN, 2, -7, {}, std::nullopt, {}, false, std::nullopt, {}).duration, 0.1);
    EXPECT_EQ(recordingSource(10).aspect(), 1.6);

    // Negative and NaN times both become 0, so sorting steps by time does not have to deal with
    // NaN, which has no order.
    EXPECT_EQ(RecordingCardStep(-3, StepKind::change, "x").time, 0);
    EXPECT_EQ(RecordingCardStep(kNaN, StepKind::change, "x").time, 0);
    EXPECT_EQ(RecordingCardStep(2.5, StepKind::change, "x").time, 2.5);
    EXPECT_EQ(fromRawValue<StepKind>("narration"), StepKind::narration);
    EXPECT_EQ(fromRawValue<StepKind>("scroll"), std::nullopt);
}

TEST(RecordingCardState, MovingHandles) {
    struct Step {
        TrimEnd handle;
        bool nudge;  // else set
        double value;
        // The value the call must return, which is the handle's position after limiting and not
        // the requested one.
        double stored;
    };
    struct Case {
        std::string name;
        double duration;
        RecordingTrim start;
        std::vector<Step> steps;
        RecordingTrim end;
    };
    // The shortest trim is one second, or the whole duration if that is less. With {0, 10}, asking
    // for an end of 0.3 gives 0 + 1 = 1, and a start of 9.5 gives 10 - 1 = 9. With {9.5, 10} the
    // end would need 10.5, so the duration limits it to 10. For a 0.6 second movie the shortest
    // trim is 0.6, which pins both handles.
    const Case cases[] = {
        {"the end handle keeps the shortest trim", 10, {0, 10}, {{TrimEnd::end, false, 0.3, 1.0}}, {0, 1}},
        {"the start handle keeps the shortest trim", 10, {0, 10}, {{TrimEnd::start, false, 9.5, 9.0}}, {9, 10}},
        {"the start handle stops at 0", 10, {0, 10}, {{TrimEnd::start, false, -2, 0}}, {0, 10}},
        {"the duration wins for the end handle", 10, {9.5, 10}, {{TrimEnd::end, false, 20, 10}}, {9.5, 10}},
        {"a short movie cannot be trimmed", 0.6, {0, 0.6}, {{TrimEnd::start, false, 0.3, 0}, {TrimEnd::end, false, 0.2, 0.6}},
         {0, 0.6}},
        {"nudging past the start stops at 0", 10, {0.05, 10}, {{TrimEnd::start, true, -0.1, 0}}, {0, 10}},
        {"nudges move by their delta", 10, {0, 10}, {{TrimEnd::start, true, 1, 1}, {TrimEnd::end, true, -1, 9}}, {1, 9}},
        {"a NaN time leaves the handle", 10, {2, 9}, {{TrimEnd::start, false, kNaN, 2}, {TrimEnd::end, true, kNaN, 9}}, {2, 9}},
    };
    for (const auto& c : cases) {
        RecordingCardState state(recordingSource(c.duration));
        EXPECT_EQ(state.trim, (RecordingTrim{0, state.source.duration})) << c.name;
        // Assigned directly, past the limits of setTrim, so that a row can begin from a trim
        // shorter than a second, such as {9.5, 10}.
        state.trim = c.start;
        for (const auto& s : c.steps) {
            const double got = s.nudge ? state.nudge(s.handle, s.value) : state.setTrim(s.handle, s.value);
            EXPECT_EQ(got, s.stored) << c.name;
        }
        EXPECT_EQ(state.trim, c.end) << c.name;
    }
    RecordingCardState state(recordingSource(10));
    state.setTrim(TrimEnd::start, 3);
    state.resetTrim();
    EXPECT_EQ(state.trim, (RecordingTrim{0, 10}));
    // This overload takes a flag and returns the step size, a whole second or a tenth; the one
    // used in the loop moves a handle.
    EXPECT_EQ(RecordingCardState::nudge(true), 1.0);
    EXPECT_EQ(RecordingCardState::nudge(false), 0.1);
    EXPECT_EQ(RecordingCardState(recordingSource(0.6)).shortest(), 0.6);
    EXPECT_EQ(state.clamped(-1), 0);
    EXPECT_EQ(state.clamped(11), 10);
    EXPECT_EQ(state.clamped(4), 4);
    state.setSaveFolder(std::string("/Movies"));
    EXPECT_EQ(state.source.saveFolder, "/Movies");
}

TEST(RecordingCardState, TrimmedKeysAndKeeps) {
    RecordingCardState state(recordingSource(10, {{1, StepKind::click, "a"}, {4, StepKind::key, "b"}}));
    // A bound may lie 0.05 from the movie's edge and still count as untouched. 0.06 at the start
    // or 9.94 at the end is beyond that, and one moved end is enough.
    state.trim = {0.05, 9.95};
    EXPECT_FALSE(state.isTrimmed());
    state.trim = {0.06, 10};
    EXPECT_TRUE(state.isTrimmed());
    state.trim = {0, 9.94};
    EXPECT_TRUE(state.isTrimmed());

    EXPECT_EQ((RecordingTrim{1.25, 3.35}.key()), (std::vector<std::int64_t>{13, 34}));
    EXPECT_EQ((RecordingTrim{0.04, 0.05}.key()), (std::vector<std::int64_t>{0, 1}));
    // Values that are not finite become 0, because converting them to an integer would be
    // undefined behaviour.
    EXPECT_EQ((RecordingTrim{kNaN, kInf}.key()), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ((RecordingTrim{2, 8}.length()), 6);

    // The step at time 1 lies 0.04 before the start of 1.04, inside the 0.05 slack, and the step
    // at 4 sits exactly on the end, which is included. With a start of 1.06 the gap is 0.06 and
    // the first step drops out. Indices outside the list are answered with false.
    state.trim = {1.04, 4};
    EXPECT_TRUE(state.keeps(0)) << "within the slack";
    EXPECT_TRUE(state.keeps(1));
    EXPECT_FALSE(state.keeps(-1));
    EXPECT_FALSE(state.keeps(2));
    state.trim = {1.06, 4};
    EXPECT_FALSE(state.keeps(0));
}

TEST(RecordingCardState, HighlightedStepAndPlayStart) {
    RecordingCardState state(recordingSource(10, {{1, StepKind::click, "a"}, {2, StepKind::key, "b"}, {4, StepKind::app, "c"}}));
    struct Case {
        std::string name;
        RecordingTrim trim;
        double at;
        std::optional<std::size_t> step;
    };
    // The answer is the latest kept step whose time is at most 0.05 ahead of the given time: 3.95
    // reaches the step at 4, while 3.9 stays on the step at 2. Steps outside the trim are passed
    // over, so with {0.5, 1.2} at time 3 the step at 2 is ignored and index 0 is found.
    const Case cases[] = {
        {"before any step", {0, 10}, 0.5, std::nullopt},
        {"0.05 s of lead", {0, 10}, 3.95, 2},
        {"just before the lead", {0, 10}, 3.9, 1},
        {"long after", {0, 10}, 9, 2},
        {"a kept step that has begun", {1.5, 10}, 3, 1},
        {"an earlier kept step is used", {0.5, 1.2}, 3, 0},
        {"a step before the trim's start", {2.06, 10}, 3, std::nullopt},
        {"the latest kept", {2.06, 10}, 5, 2},
    };
    for (const auto& c : cases) {
        state.trim = c.trim;
        EXPECT_EQ(state.step(c.at), c.step) << c.name;
    }
    EXPECT_EQ(RecordingCardState(recordingSource(10)).step(5), std::nullopt);

    state.trim = {2, 8};
    // Playback resumes from where it is if that lies inside the trim, and otherwise goes back to
    // the start. 7.96 is just 0.04 short of the end at 8, so it counts as finished and restarts at
    // 2.
    for (const auto& [from, start] : {std::pair{5.0, 5.0}, {7.96, 2.0}, {1.0, 2.0}, {2.0, 2.0}, {9.0, 2.0}, {kNaN, 2.0}}) {
        EXPECT_EQ(state.playStart(from), start) << from;
    }
}

TEST(RecordingCardMetrics, CardLayout) {
    struct Case {
        std::string name;
        std::optional<double> answer;
        double notes, quickAsks;
        WindowSize player, room;
        ShellCardLayout expected;
    };
    // In the first row the answer text shrinks from 300 to 26, a slot of 26 + 45 = 71, and the
    // notes from 100 to 16; that reaches 480, so the player keeps its 163. In the third row the
    // player has to give way too, down to 44 high and 70 wide, and the content of 349 still
    // exceeds the card's 300. The second quick-ask row adds 56 - 24 = 32, the difference between
    // 417 and 385.
    const Case cases[] = {
        {"answer, then notes, then player shrink", 300.0, 100, 24, {260, 200}, {632, 500},
         ShellCardLayout({632, 480}, {260, 163}, 71, 16, 24, 480)},
        {"fits: nothing shrinks; a second quick-ask row adds its height", std::nullopt, 0, 56, {260, 200}, {632, 600},
         ShellCardLayout({632, 417}, {260, 163}, 0, 0, 56, 417)},
        {"small answer and notes stay; the player stops at 44", 20.0, 10, 24, {260, 200}, {400, 300},
         ShellCardLayout({400, 300}, {70, 44}, 65, 10, 24, 349)},
        {"a player of 44 or less never shrinks", std::nullopt, 0, 24, {260, 40}, {632, 100},
         ShellCardLayout({632, 100}, {64, 40}, 0, 0, 24, 262)},
        {"NaN notes count as none", std::nullopt, std::nan(""), 24, {260, 200}, {632, 600},
         ShellCardLayout({632, 385}, {260, 163}, 0, 0, 24, 385)},
    };
    for (const auto& c : cases) {
        const ShellCardLayout got =
            IslandMetrics::recordingCardLayout(1.6, c.player, c.answer, c.notes, c.quickAsks, c.room);
        // The parts are compared one by one before the whole, so a failure shows which measure
        // moved.
        EXPECT_EQ(got.size(), c.expected.size()) << c.name;
        EXPECT_EQ(got.media(), c.expected.media()) << c.name;
        EXPECT_EQ(got.answerSlotHeight(), c.expected.answerSlotHeight()) << c.name;
        EXPECT_EQ(got.notesHeight(), c.expected.notesHeight()) << c.name;
        EXPECT_EQ(got.contentHeight(), c.expected.contentHeight()) << c.name;
        EXPECT_TRUE(got == c.expected) << c.name;
    }
}

TEST(RecordingCardMetrics, WorkedNumbers) {
    using namespace IslandMetrics;
    struct PlayerCase {
        double aspect;
        WindowSize room;
        WindowSize expected;
    };
    // The player fills the width unless the height runs out first: 260 / 1.6 = 162.5 becomes 163,
    // but at aspect 0.5 the height of 200 limits the width to 100. An unusable aspect or an empty
    // or negative room gives a zero size.
    for (const auto& c : {PlayerCase{1.6, {260, 200}, {260, 163}}, PlayerCase{0.5, {260, 200}, {100, 200}},
                          PlayerCase{1.6, {260, 183}, {260, 163}}, PlayerCase{3, {260, 50}, {150, 50}},
                          PlayerCase{0, {260, 200}, {0, 0}}, PlayerCase{kNaN, {260, 200}, {0, 0}},
                          PlayerCase{1.6, {0, 200}, {0, 0}}, PlayerCase{1.6, {260, -1}, {0, 0}}}) {
        EXPECT_EQ(recordingPlayer(c.aspect, c.room), c.expected) << c.aspect << " in " << c.room.width << "x" << c.room.height;
    }

    struct SlotCase {
        double width, aspect, film;
        std::int64_t slots;
    };
    // A slot is as wide as the film height times the aspect: 600 / (32 * 1.6) is about 11.7 and
    // gives 12. The count does not go below 6, which is also the answer for NaN and for a huge
    // width. An aspect of 0 is treated as 0.1, so 600 / 3.2 = 187.5 gives 188.
    for (const auto& c : {SlotCase{100, 1.6, 32, 6}, SlotCase{600, 1.6, 32, 12}, SlotCase{600, 0, 32, 188},
                          SlotCase{600, 1.6, 0, 6}, SlotCase{kNaN, 1.6, 32, 6}, SlotCase{1e300, 1.6, 32, 6}}) {
        EXPECT_EQ(recordingFilmSlots(c.width, c.aspect, c.film), c.slots) << c.width << " " << c.aspect << " " << c.film;
    }

    EXPECT_EQ(recordingAnswerSlot(26), 71);
    EXPECT_EQ(recordingAnswerSlot(-5), 45);
    EXPECT_EQ(RecordingBubbleSize::card().frame(1.6), (WindowSize{192, 120}));
    EXPECT_EQ(RecordingBubbleSize::card().frame(16.0 / 9.0), (WindowSize{192, 108}));
    // At aspect 0.5 a width of 256 would call for a height of 512, but the frame stays at 160.
    EXPECT_EQ(RecordingBubbleSize::lightbox().frame(0.5), (WindowSize{256, 160}));
    EXPECT_EQ(RecordingBubbleSize::card().frame(kNaN), (WindowSize{192, 120}));
    EXPECT_EQ(recordingBubble({192, 108}), (WindowSize{200, 134}));

    struct OriginCase {
        std::string name;
        double x, stripTop;
        WindowSize size, bounds;
        geometry::Point expected;
    };
    // The bubble is centred on x and sits 8 above the strip: 300 - 100 = 200 and 200 - 134 - 8 =
    // 58. On the right it stops at 632 - 200 - 8 = 424. In bounds of 150 that right limit is
    // negative, so the left margin of 8 has to win.
    const OriginCase origins[] = {
        {"centred over the pointer", 300, 200, {200, 134}, {632, 400}, {200, 58}},
        {"kept 8 from the left", 5, 200, {200, 134}, {632, 400}, {8, 58}},
        {"kept 8 from the right", 630, 200, {200, 134}, {632, 400}, {424, 58}},
        {"too narrow: 8 from the left", 100, 200, {200, 134}, {150, 400}, {8, 58}},
        {"never closer than 8 to the top", 300, 20, {200, 150}, {632, 400}, {200, 8}},
    };
    for (const auto& c : origins) {
        EXPECT_EQ(recordingBubbleOrigin(c.x, c.stripTop, c.size, c.bounds), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qel
