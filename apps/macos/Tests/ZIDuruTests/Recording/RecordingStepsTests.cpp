/*
 * Checks how raw input events, screen changes and narration lines become one time-ordered list of
 * steps. Text events close together merge into typing bursts, which a bare Delete can edit, while
 * other events become steps of their own. Each step also gets a frame time, usually a little after
 * the event so the picture shows its effect, and held within the movie. The last tests cover
 * trimming steps to a range and the outcomes of narration.
 */
#include <gtest/gtest.h>

#include "Recording/Engine/RecordingSteps.h"

namespace qel {
namespace {

using Ev = RecordingInputEvent;
using K = RecordingKey::Kind;

Ev text(double t, std::string s) { return Ev{t, Ev::Text{std::move(s)}}; }
Ev key(double t, K kind, RecordingModifiers m = {}) { return Ev{t, Ev::Keys{m, RecordingKey::named(kind)}}; }
Ev click(double t) { return Ev{t, Ev::Click{RecordingClick{RecordingClick::Button::left, 1, {0.5, 0.5}, "button", "OK"}}}; }

// A burst runs from its first event to its last, and its expected frame lies 0.3 s after the end.
RecordingStep typing(double t, double end, double frame, std::string s) {
    return RecordingStep{t, end, frame, RecordingStep::Typing{std::move(s)}};
}
RecordingStep keys(double t, double frame, K kind, RecordingModifiers m = {}) {
    return RecordingStep{t, t, frame, RecordingStep::Keys{m, RecordingKey::named(kind)}};
}

TEST(RecordingSteps, TypingBurstsAndCorrections) {
    struct Case {
        const char* name;
        std::vector<Ev> events;
        std::vector<RecordingStep> steps;
    };
    const RecordingModifiers shift = RecordingModifiers::shift;
    // A gap of up to two seconds continues a burst: "cd" follows "ab" by 1.5 s and joins, "ef"
    // comes 2.5 s later and starts anew. A correcting Delete also moves the end, so deleting at
    // 1.2 puts the frame at 1.5. It removes a whole visible character, here the e with its
    // combining accent. The odd 1.9000000000000001 is what 1.6 + 0.3 gives in doubles, which are
    // compared exactly.
    const Case cases[] = {
        {"gaps split bursts; exactly two seconds joins",
         {text(1.0, "ab"), text(2.5, "cd"), text(5.0, "ef")},
         {typing(1.0, 2.5, 2.8, "abcd"), typing(5.0, 5.0, 5.3, "ef")}},
        {"two seconds apart still joins", {text(1.0, "a"), text(3.0, "b")}, {typing(1.0, 3.0, 3.3, "ab")}},
        {"a bare Delete corrects", {text(1.0, "cat"), key(1.5, K::delete_), text(2.0, "r")}, {typing(1.0, 2.0, 2.3, "car")}},
        {"a burst emptied by Delete leaves nothing", {text(1.0, "x"), key(1.5, K::delete_)}, {}},
        {"Delete after the gap is a key step",
         {text(1.0, "x"), key(4.0, K::delete_)},
         {typing(1.0, 1.0, 1.3, "x"), keys(4.0, 4.3, K::delete_)}},
        {"Delete with shift ends the burst",
         {text(1.0, "ab"), key(1.5, K::delete_, shift)},
         {typing(1.0, 1.0, 1.3, "ab"), keys(1.5, 1.8, K::delete_, shift)}},
        {"Delete removes a whole grapheme", {text(1.0, "ae\u0301"), key(1.2, K::delete_)}, {typing(1.0, 1.2, 1.5, "a")}},
        {"Delete on an emptied burst keeps it open",
         {text(1.0, "a"), key(1.2, K::delete_), key(1.4, K::delete_), text(1.6, "b")},
         {typing(1.0, 1.6, 1.9000000000000001, "b")}},
        {"Delete outside a burst", {key(1.0, K::delete_)}, {keys(1.0, 1.3, K::delete_)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingSteps::make(c.events, {}, {}, 100), c.steps) << c.name;
    }
}

TEST(RecordingSteps, OrderOfStepsAtOneMoment) {
    // The click is listed before the earlier text, so the result has to be sorted by time. Three
    // sources meet at 4.0, where the input event comes first, then the screen change, then the
    // narration.
    const auto steps = RecordingSteps::make(
        {click(3.0), text(2.0, "hi"), Ev{4.0, Ev::AppSwitch{"Mail", "com.example.mail"}}, Ev{6.0, Ev::WindowSwitch{"Inbox"}}},
        {RecordingScreenChange{4.0, 4.6, 0.2}}, {RecordingNarrationLine{4.0, 5.0, "now"}}, 100);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0], typing(2.0, 2.0, 2.3, "hi"));
    EXPECT_EQ(steps[1].time, 3.0);
    EXPECT_EQ(steps[1].frameTime, 3.4);
    EXPECT_TRUE(std::holds_alternative<RecordingStep::Click>(steps[1].kind));
    // The step carries only the app's name; the identifier from the event is not passed on.
    EXPECT_EQ(steps[2], (RecordingStep{4.0, 4.0, 4.5, RecordingStep::AppSwitch{"Mail"}}));
    EXPECT_EQ(steps[3], (RecordingStep{4.0, 4.6, 4.6, RecordingStep::ScreenChange{}}));
    EXPECT_EQ(steps[4], (RecordingStep{4.0, 5.0, 4.5, RecordingStep::Narration{"now"}}));
    EXPECT_EQ(steps[5], (RecordingStep{6.0, 6.0, 6.5, RecordingStep::WindowSwitch{"Inbox"}}));
}

TEST(RecordingSteps, FrameTimesStayInTheMovie) {
    // The click's frame would fall at 9.9 + 0.4 = 10.3 and is held at the movie's end. For the
    // narration only the frame time is raised to 0, while the step keeps its start of -0.5.
    const auto steps = RecordingSteps::make({click(9.9)}, {}, {RecordingNarrationLine{-0.5, 0.1, "hello"}}, 10.0);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].time, -0.5);
    EXPECT_EQ(steps[0].frameTime, 0);
    EXPECT_EQ(steps[1].frameTime, 10.0);
    // With no positive duration the allowed span shrinks to the single point 0.
    for (double duration : {0.0, -3.0}) {
        for (const auto& s : RecordingSteps::make({click(1), text(2, "a")}, {}, {}, duration)) EXPECT_EQ(s.frameTime, 0);
    }
}

TEST(RecordingSteps, RepeatedEventsAreNotMerged) {
    const auto steps = RecordingSteps::make({click(1), click(1), key(2, K::tab), key(2, K::tab)}, {}, {}, 10);
    EXPECT_EQ(steps.size(), 4u);
}

TEST(RecordingSteps, KeptWidensTheRange) {
    // The range grows by 0.05 s on both sides, with the edges included, so 1.95 and 5.05 stay. The
    // step's own time decides, not its frame time: 1.94 is dropped although its frame at 2 lies
    // inside the range.
    const std::vector<RecordingStep> steps{keys(1.94, 2, K::tab), keys(1.95, 2, K::tab), keys(5.05, 5, K::tab),
                                           keys(5.06, 5, K::tab)};
    const auto kept = RecordingSteps::kept(steps, {2.0, 5.0});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].time, 1.95);
    EXPECT_EQ(kept[1].time, 5.05);
}

TEST(RecordingNarration, Lines) {
    const RecordingNarrationLine line{1, 2, "hi"};
    EXPECT_EQ(RecordingNarration::transcribed({line}).lines(), std::vector<RecordingNarrationLine>{line});
    EXPECT_TRUE(RecordingNarration::of(RecordingNarration::Outcome::failed).lines().empty());
    RecordingNarration stray = RecordingNarration::of(RecordingNarration::Outcome::failed);
    // Lines attached to an outcome that has none are ignored by equality.
    stray.transcribedLines = {line};
    EXPECT_EQ(stray, RecordingNarration::of(RecordingNarration::Outcome::failed));
    // A transcription that found no words is still a different outcome from a microphone that was
    // off.
    EXPECT_NE(RecordingNarration::transcribed({}), RecordingNarration::of(RecordingNarration::Outcome::microphoneOff));
}

}  // namespace
}  // namespace qel
