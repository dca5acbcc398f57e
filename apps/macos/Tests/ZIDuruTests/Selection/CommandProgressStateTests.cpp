/*
 * Checks the state behind the progress display of a running command. A received state is first
 * reduced to a phase, or to nothing when it has no usable content. The phase is then shown under a
 * target id, and a press is judged against it: it may send an event carrying that target, hide the
 * display or move it to another phase, and these outcomes vary independently. A recording shares
 * the same place, so its hold decides whether arriving progress draws, waits or takes over.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Selection/CommandProgressState.h"

namespace qel {
namespace {

using S = CommandProgressShowParams::State;
using P = CommandProgressState;
using Action = P::Action;
using Pending = P::Review::Pending;

P::Review review(std::int64_t version, std::int64_t count, std::optional<Pending> pending) {
    P::Review r;
    r.version = version;
    r.count = count;
    r.pending = pending;
    return r;
}

// The command is padded with spaces, so the expected "Fix" in each answer case also proves that it
// is trimmed.
S answerState(std::string answer, std::optional<P::Review> r, std::optional<bool> streaming) {
    S::Answer a;
    a.command = " Fix ";
    a.answer = std::move(answer);
    a.review = std::move(r);
    a.streaming = streaming;
    return S{a};
}

TEST(CommandProgressState, PhaseFromTheReceivedState) {
    struct Case {
        std::string name;
        S state;
        std::optional<P::Phase> expected;
    };
    // Commands and summaries are trimmed, and a blank one counts as absent: a blank command drops
    // the whole phase, a blank summary just itself. Answer text keeps its leading line breaks. An
    // empty answer is accepted when the review's version lies beyond its count, as with version 3
    // of 2, because that text is still to come; version 2 of 2 already exists, so an empty text
    // there gives no phase. When a review is present its pending state decides whether the answer
    // streams, not the received member.
    const Case cases[] = {
        {"blank command", S{S::Working{"  \n", std::nullopt}}, std::nullopt},
        {"blank summary becomes absent", S{S::Working{" Fix ", " \t"}}, P::Phase{P::Working{"Fix", std::nullopt}}},
        {"summary trimmed", S{S::Working{"Fix", " two words "}}, P::Phase{P::Working{"Fix", "two words"}}},
        {"blank notice", S{S::Notice{" "}}, std::nullopt},
        {"compose", S{S::Compose{" Ask", true}}, P::Phase{P::Compose{"Ask", true}}},
        {"empty answer while a further version grows",
         answerState("", review(3, 2, Pending::regenerate), std::nullopt),
         P::Phase{P::Answer{"Fix", "", std::nullopt, review(3, 2, Pending::regenerate), true}}},
        {"empty answer with a version that exists", answerState("", review(2, 2, Pending::regenerate), std::nullopt), std::nullopt},
        {"a settled review ignores the streaming member", answerState("x", review(1, 1, std::nullopt), true),
         P::Phase{P::Answer{"Fix", "x", std::nullopt, review(1, 1, std::nullopt), false}}},
        {"the answer keeps its leading lines", answerState("\n\nx", std::nullopt, std::nullopt),
         P::Phase{P::Answer{"Fix", "\n\nx", std::nullopt, std::nullopt, false}}},
        {"blank answer without a review", answerState(" \n", std::nullopt, true), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(P::phase(c.state), c.expected) << c.name;
}

TEST(CommandProgressState, Lifetimes) {
    EXPECT_EQ(P::lifetime(P::Notice{"m"}), time::Duration::seconds(5));
    EXPECT_EQ(P::lifetime(P::Done{}), time::Duration::milliseconds(1500));
    EXPECT_EQ(P::lifetime(P::Copied{}), time::Duration::milliseconds(1500));
    // Writing and working describe something still under way, so they have no lifetime of their
    // own and stay until the state is changed or hidden.
    EXPECT_EQ(P::lifetime(P::Writing{}), std::nullopt);
    EXPECT_EQ(P::lifetime(P::Working{"c", std::nullopt}), std::nullopt);
}

// Describes what a press brings along. The flags just say whether a payload is present; the loop
// builds the payloads, so the table stays short. Members are positional, so a row that sets a
// version must first fill the three flags.
struct Press {
    Action action;
    bool arguments = false;
    bool compose = false;
    bool adjust = false;
    std::optional<std::int64_t> version;
};

TEST(CommandProgressState, PressTable) {
    const P::Phase chooseWith = P::Choose{"Tone", {}, {}};
    const P::Phase reviewing = P::Answer{"Fix", "x", std::nullopt, review(2, 2, std::nullopt), false};
    // Version 3 is being made while 2 exist, hence the empty text and the streaming flag.
    const P::Phase growing = P::Answer{"Fix", "", std::nullopt, review(3, 2, Pending::regenerate), true};
    // A version is also pending here, but version 2, which exists, is the one on view. Its text is
    // complete, so it does not stream.
    const P::Phase pendingAtTwo = P::Answer{"Fix", "x", std::nullopt, review(2, 2, Pending::regenerate), false};
    const P::Phase streaming = P::Answer{"Fix", "x", std::nullopt, std::nullopt, true};
    const P::Phase settled = P::Answer{"Fix", "x", std::nullopt, std::nullopt, false};
    struct Case {
        std::string name;
        P::Phase phase;
        Press press;
        // Sending and hiding are separate outcomes: a pick sends and leaves the display up, a
        // cancel of running work does both, and a refused press does neither.
        bool sends;
        bool hides;
        std::optional<P::Phase> after = std::nullopt;  // when the phase changes
    };
    // Some rules behind the rows. A press that needs a payload is refused without it: run or edit
    // on a choice needs arguments, adjust needs its text. Regenerating is allowed with 19 versions
    // and refused with 20, or while one is pending. A version must lie between 1 and the count and
    // differ from the current one; while another is being made, the next number counts too, so
    // with 2 versions 3 is accepted and 4 is not. Cancel acts on running work, whereas a review is
    // left with close.
    const Case cases[] = {
        {"cancel while working", P::Working{"c", std::nullopt}, {Action::cancel}, true, true},
        {"cancel a streaming answer", streaming, {Action::cancel}, true, true},
        {"cancel a notice", P::Notice{"m"}, {Action::cancel}, false, false},
        {"cancel a reviewed answer", reviewing, {Action::cancel}, false, false},
        {"open compose without a value", P::Compose{"c", false}, {Action::open}, false, false},
        {"open compose with a value", P::Compose{"c", false}, {Action::open, false, true}, true, true},
        {"open an answer", settled, {Action::open}, true, true},
        {"change without a summary", P::Working{"c", std::nullopt}, {Action::change}, false, false},
        {"change with a summary", P::Working{"c", "s"}, {Action::change}, true, false},
        {"run a choice", chooseWith, {Action::run, true}, true, false, P::Phase{P::Working{"Tone", std::nullopt}}},
        {"run a choice without arguments", chooseWith, {Action::run}, false, false},
        {"run a composition", P::Compose{"Ask", true}, {Action::run, false, true}, true, false,
         P::Phase{P::Working{"Ask", std::nullopt}}},
        {"edit a choice", chooseWith, {Action::edit, true}, true, true},
        {"pick keeps the choice", chooseWith, {Action::pick, true}, true, false},
        {"regenerate below the limit", P::Answer{"F", "x", std::nullopt, review(1, 19, std::nullopt), false},
         {Action::regenerate}, true, false},
        {"regenerate at the limit", P::Answer{"F", "x", std::nullopt, review(1, 20, std::nullopt), false},
         {Action::regenerate}, false, false},
        {"regenerate while one is pending", growing, {Action::regenerate}, false, false},
        {"adjust without a value", reviewing, {Action::adjust}, false, false},
        {"adjust", reviewing, {Action::adjust, false, false, true}, true, false},
        {"version of the one being made", pendingAtTwo, {Action::version, false, false, false, 3}, true, false},
        {"version past the one being made", pendingAtTwo, {Action::version, false, false, false, 4}, false, false},
        {"version beyond those that exist", reviewing, {Action::version, false, false, false, 3}, false, false},
        {"version zero", reviewing, {Action::version, false, false, false, 0}, false, false},
        {"the current version", reviewing, {Action::version, false, false, false, 2}, false, false},
        {"another version", reviewing, {Action::version, false, false, false, 1}, true, false},
        {"stop a pending version", growing, {Action::stop}, true, false},
        {"stop a settled review", reviewing, {Action::stop}, false, false},
        {"stop a streaming answer", streaming, {Action::stop}, true, false},
        {"close a review", reviewing, {Action::close}, true, true},
        {"close a plain answer", settled, {Action::close}, false, false},
        {"close done", P::Done{}, {Action::close}, false, false},
    };
    for (const auto& c : cases) {
        // A fresh state for each row, because a press can hide the display or change its phase,
        // which would leak into the next row.
        P state;
        state.show("t1", c.phase);
        CommandArguments args;
        args.choices["tone"] = "warm";
        const auto event = state.press(c.press.action, c.press.arguments ? std::optional(args) : std::nullopt,
                                       c.press.compose ? std::optional(CommandProgressActionEvent::Compose{"hi", {}}) : std::nullopt,
                                       c.press.adjust ? std::optional(CommandProgressActionEvent::Adjust{"shorter", {}, {}}) : std::nullopt,
                                       c.press.version);
        // A failed match ends the whole test, so the rows after it are not run. Events are read
        // below just when one was returned.
        ASSERT_EQ(event.has_value(), c.sends) << c.name;
        if (event) {
            EXPECT_EQ(event->target, "t1") << c.name;
            EXPECT_EQ(event->action, c.press.action) << c.name;
            EXPECT_EQ(event->arguments.has_value(), c.press.arguments) << c.name;
            EXPECT_EQ(event->compose.has_value(), c.press.compose) << c.name;
            EXPECT_EQ(event->adjust.has_value(), c.press.adjust) << c.name;
            // The version belongs to the version action alone; for other actions the event's
            // version has to be empty.
            EXPECT_EQ(event->version, c.press.action == Action::version ? c.press.version : std::nullopt) << c.name;
        }
        EXPECT_EQ(!state.shown.has_value(), c.hides) << c.name;
        if (state.shown) {
            // Without an entry in the table the phase must be the one shown before. This covers
            // refused presses as well, which may not alter what is on view.
            EXPECT_EQ(state.shown->phase, c.after.value_or(c.phase)) << c.name;
            EXPECT_EQ(state.shown->target, "t1") << c.name;
        }
    }
}

TEST(CommandProgressState, NothingShownSendsNothing) {
    P state;
    // There is no target to address, so even an action that needs no payload returns no event.
    EXPECT_FALSE(state.press(Action::cancel, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(state.letsShellShow("x"));
}

TEST(CommandProgressState, HideOnlyItsOwnTarget) {
    P state;
    state.show("a", P::Writing{});
    // While one target is on view the shell may not show another, and a hide that names another
    // target is refused and reports false. A late hide for an earlier command therefore cannot
    // remove the display of the current one.
    EXPECT_FALSE(state.letsShellShow("b"));
    EXPECT_FALSE(state.hide("b"));
    EXPECT_TRUE(state.shown);
    EXPECT_TRUE(state.hide("a"));
    EXPECT_FALSE(state.shown);
}

TEST(CommandProgressState, Queries) {
    P state;
    state.show("t", P::Answer{"F", "x", std::nullopt, std::nullopt, true});
    EXPECT_TRUE(state.cancelsWithEscape());
    EXPECT_TRUE(state.answerStreams());
    EXPECT_FALSE(state.answerSettled());
    // Stops the test before the event is dereferenced on the next line.
    ASSERT_TRUE(state.leaving());
    EXPECT_EQ(state.leaving()->action, Action::cancel);
    EXPECT_TRUE(state.takesKeyboard());

    // The same streaming text, now under a review with a pending version. Escape no longer
    // cancels, and leaving sends a close event instead of a cancel, so the versions rather than
    // the streaming flag decide how the answer is left.
    state.show("t", P::Answer{"F", "x", std::nullopt, review(1, 1, Pending::adjust), true});
    EXPECT_FALSE(state.cancelsWithEscape());
    EXPECT_TRUE(state.isReviewing());
    EXPECT_FALSE(state.answerSettled());
    EXPECT_EQ(state.leaving(), P::closing("t"));

    state.show("t", P::Answer{"F", "x", std::nullopt, std::nullopt, false});
    EXPECT_TRUE(state.answerSettled());
    // A settled answer without a review has nothing running and nothing to close, so leaving it
    // sends no event.
    EXPECT_FALSE(state.leaving());
    EXPECT_TRUE(state.givesWayToPress());

    state.show("t", P::Writing{});
    EXPECT_FALSE(state.givesWayToPress());
    EXPECT_FALSE(state.takesKeyboard());
    EXPECT_FALSE(state.answerShown());
}

TEST(CommandProgressState, RecordingCoordination) {
    P state;
    EXPECT_EQ(state.progressArrives(), P::ProgressArrival::draws);
    // With true the recording holds its place, so progress is not drawn and each arrival is told
    // to wait. Asking twice gives the same answer.
    EXPECT_TRUE(state.showRecording(true));
    EXPECT_FALSE(state.drawsProgress());
    EXPECT_EQ(state.progressArrives(), P::ProgressArrival::waits);
    EXPECT_EQ(state.progressArrives(), P::ProgressArrival::waits);
    state.show("t", P::Writing{});
    // Releasing the held recording frees the place, and the progress shown in the meantime can be
    // drawn.
    EXPECT_TRUE(state.releaseRecording());
    EXPECT_TRUE(state.drawsProgress());

    // The phase "t" is still shown, yet this recording is accepted, because no progress has
    // arrived during a hold of its own. Compare the refusal further down, where an arrival came
    // first.
    EXPECT_TRUE(state.showRecording(false));
    EXPECT_TRUE(state.recordingYields());
    // A yielding recording does not make progress wait: the arrival takes its place and clears it
    // in the same call.
    EXPECT_EQ(state.progressArrives(), P::ProgressArrival::replacesRecording);
    EXPECT_FALSE(state.recording);

    // Progress arrived while holding and is still shown: the recording gives up its place.
    EXPECT_TRUE(state.showRecording(true));
    EXPECT_EQ(state.progressArrives(), P::ProgressArrival::waits);
    // False tells the caller that the recording is gone rather than yielding, so it must not be
    // drawn.
    EXPECT_FALSE(state.showRecording(false));
    EXPECT_FALSE(state.recording);

    // The same with nothing shown: it yields.
    state.hide("t");
    // The waiting arrival is the same as before, but its phase has been hidden since. Nothing is
    // left to make room for, so the recording stays and turns into a yielding one.
    EXPECT_TRUE(state.showRecording(true));
    EXPECT_EQ(state.progressArrives(), P::ProgressArrival::waits);
    EXPECT_TRUE(state.showRecording(false));
    EXPECT_TRUE(state.recordingYields());
    // Nothing was held back here: the recording already yields and no phase is shown, unlike the
    // first release above.
    EXPECT_FALSE(state.releaseRecording());
}

}  // namespace
}  // namespace qel
