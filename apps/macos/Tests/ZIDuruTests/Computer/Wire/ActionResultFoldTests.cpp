// The action result fold: its decision tables (dispatch, effect, retry), the guards of its mutators,
// the unmet-postcondition sentences, and refused acts.

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/WireTestSupport.h"
#include "Computer/Wire/ActionResultFold.h"
#include "Computer/Wire/ComputerWireCoding.h"

namespace qel {
namespace {

using Outcome = ActionResultFold::StepOutcome;
using Postcondition = ActionResultFold::Postcondition;
using Dispatch = ActionResultWire::Dispatch;
using Effect = ActionResultWire::Effect;
using Retry = ActionResultWire::Retry;

const std::string kAction = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A step with the given effect: read (scroll), navigate, input (fill), click and submit (press), invoke (click).
ComputerStepWire step(ComputerEffect effect) {
    // The steps are decoded from JSON rather than given an effect directly, so the table also
    // relies on how a step derives its effect: press names it in a member, while click has no such
    // member and counts as invoke.
    switch (effect) {
    case ComputerEffect::read: return json::decode<ComputerStepWire>(R"({"kind":"scroll","direction":"down","amount":1})");
    case ComputerEffect::navigate: return json::decode<ComputerStepWire>(R"({"kind":"navigate","url":"https://a"})");
    case ComputerEffect::input:
        return json::decode<ComputerStepWire>(R"({"kind":"fill","locator":{"ref":"e1"},"text":"x"})");
    case ComputerEffect::click:
        return json::decode<ComputerStepWire>(R"({"kind":"press","locator":{"ref":"e1"},"effect":"click"})");
    case ComputerEffect::submit:
        return json::decode<ComputerStepWire>(R"({"kind":"press","locator":{"ref":"e1"},"effect":"submit"})");
    case ComputerEffect::invoke: return json::decode<ComputerStepWire>(R"({"kind":"click","locator":{"ref":"e1"}})");
    }
    return {};
}

std::vector<ComputerStepWire> steps(std::initializer_list<ComputerEffect> effects) {
    std::vector<ComputerStepWire> out;
    for (auto e : effects) out.push_back(step(e));
    return out;
}

ComputerConditionWire condition(const std::string& json) { return json::decode<ComputerConditionWire>(json); }

// Two different errors, so a test can tell whether a result took its error from the stop or from
// the failed check.
const ComputerErrorWire kTimeout(ComputerErrorCode::timeout, "Timed out.");
const ComputerErrorWire kCheckFailed(ComputerErrorCode::engineFailed, "Could not read the page.");

struct Stop {
    // True if the step under way may have reached the target before the stop.
    bool may;
};

struct Row {
    const char* name;
    std::vector<ComputerEffect> effects;
    // May be shorter than the effects; the step at the index after the last outcome is the one a
    // stop hits.
    std::vector<Outcome> outcomes;
    std::optional<Stop> stop;
    Postcondition postcondition;
    // A stop whose flag is still set gives dispatched. Otherwise one outcome that reached the
    // target is enough for settled, a plain read included, and without one it is notDispatched.
    Dispatch dispatch;
    // Without a stop, and once a step other than a read was sent, the postcondition decides: held
    // gives verified, not held partial, a failed check unknown. If it is absent, the outcomes of
    // those steps must all be verified, or the effect is unknown. After a stop a held
    // postcondition no longer gives verified: the effect is unknown if the stopped step was not a
    // read and may have been sent, else partial or none, depending on whether an earlier step took
    // effect.
    Effect effect;
    // Never, once a submit or invoke step was sent or may have been; safe while nothing but reads
    // can have reached the target; afterReview for the rest.
    Retry retry;
};

using E = ComputerEffect;
using O = Outcome;

// kFailed is built from kCheckFailed, and objects in one source file are initialized from top to
// bottom, so these must stay below the errors.
const Postcondition kAbsent = Postcondition::absent();
const Postcondition kHeld = Postcondition::held();
const Postcondition kFailed = Postcondition::failed(kCheckFailed);
const Postcondition kNotHeld = Postcondition::notHeld(ComputerConditionWire{ComputerConditionWire::TextAppears{"Done"}});

class FoldTable : public ::testing::TestWithParam<Row> {};

TEST_P(FoldTable, DispatchEffectAndRetry) {
    const Row& r = GetParam();
    // A fold gets its whole list of steps at the start; the lambda is called on the spot to build
    // it from the effects.
    ActionResultFold fold(kAction, [&] {
        std::vector<ComputerStepWire> s;
        for (auto e : r.effects) s.push_back(step(e));
        return s;
    }());
    // Outcomes must come before the stop, because complete does nothing once the fold is stopped.
    for (auto o : r.outcomes) fold.complete(o);
    if (r.stop) fold.stop(kTimeout, r.stop->may);
    fold.setPostcondition(r.postcondition);
    const ActionResultWire result = fold.result();
    EXPECT_EQ(result.dispatch, r.dispatch);
    EXPECT_EQ(result.effect, r.effect);
    EXPECT_EQ(result.retry, r.retry);
    EXPECT_EQ(result.completedSteps, static_cast<std::int64_t>(r.outcomes.size()));
}

// Rows are grouped by two questions: did a step other than a read take effect, and was there a
// stop. Take click then submit, one outcome dispatched, then an uncertain stop: it hits index 1,
// the submit, so dispatch is dispatched, the effect unknown and retry never. With a read as second
// step the same stop leaves partial and afterReview. In stop_after_last_step no step was under
// way, so the flag is dropped and dispatch is settled.
INSTANTIATE_TEST_SUITE_P(
    Rows, FoldTable,
    ::testing::Values(
        // No effective step, not stopped: the postcondition decides.
        Row{"none_held", {E::read}, {O::verified}, {}, kHeld, Dispatch::settled, Effect::verified, Retry::safe},
        Row{"none_absent_reads_only", {E::read, E::read}, {O::verified, O::verified}, {}, kAbsent, Dispatch::settled,
            Effect::none, Retry::safe},
        Row{"none_not_held", {E::click}, {O::notDispatched}, {}, kNotHeld, Dispatch::notDispatched, Effect::none, Retry::safe},
        Row{"none_failed", {E::click}, {O::notDispatched}, {}, kFailed, Dispatch::notDispatched, Effect::none, Retry::safe},
        // No effective step, stopped.
        Row{"none_stopped_certain", {E::click}, {}, Stop{false}, kHeld, Dispatch::notDispatched, Effect::none, Retry::safe},
        Row{"none_stopped_while_reading", {E::read}, {}, Stop{true}, kAbsent, Dispatch::dispatched, Effect::none, Retry::safe},
        Row{"none_uncertain_business", {E::read, E::submit}, {O::verified}, Stop{true}, kAbsent, Dispatch::dispatched,
            Effect::unknown, Retry::never},
        Row{"none_uncertain_not_business", {E::input}, {}, Stop{true}, kAbsent, Dispatch::dispatched, Effect::unknown,
            Retry::afterReview},
        // Effective steps, not stopped.
        Row{"some_not_held", {E::input}, {O::dispatched}, {}, kNotHeld, Dispatch::settled, Effect::partial, Retry::afterReview},
        Row{"some_failed", {E::input}, {O::verified}, {}, kFailed, Dispatch::settled, Effect::unknown, Retry::afterReview},
        Row{"some_absent_dispatched", {E::click}, {O::dispatched}, {}, kAbsent, Dispatch::settled, Effect::unknown,
            Retry::afterReview},
        Row{"some_absent_verified", {E::click}, {O::verified}, {}, kAbsent, Dispatch::settled, Effect::verified,
            Retry::afterReview},
        Row{"some_absent_mixed", {E::click, E::input}, {O::verified, O::dispatched}, {}, kAbsent, Dispatch::settled,
            Effect::unknown, Retry::afterReview},
        Row{"some_absent_reads_do_not_count", {E::read, E::click}, {O::dispatched, O::verified}, {}, kAbsent,
            Dispatch::settled, Effect::verified, Retry::afterReview},
        Row{"some_held_business", {E::invoke}, {O::verified}, {}, kHeld, Dispatch::settled, Effect::verified, Retry::never},
        Row{"some_held_navigate", {E::navigate}, {O::dispatched}, {}, kHeld, Dispatch::settled, Effect::verified,
            Retry::afterReview},
        // Effective steps, stopped.
        Row{"some_stopped_certain", {E::click, E::click}, {O::dispatched}, Stop{false}, kHeld, Dispatch::settled,
            Effect::partial, Retry::afterReview},
        Row{"some_stopped_while_reading", {E::click, E::read}, {O::dispatched}, Stop{true}, kAbsent, Dispatch::dispatched,
            Effect::partial, Retry::afterReview},
        Row{"some_uncertain_submit", {E::click, E::submit}, {O::dispatched}, Stop{true}, kAbsent, Dispatch::dispatched,
            Effect::unknown, Retry::never},
        Row{"some_uncertain_input", {E::click, E::input}, {O::dispatched}, Stop{true}, kAbsent, Dispatch::dispatched,
            Effect::unknown, Retry::afterReview},
        Row{"some_business_reached_then_certain_stop", {E::submit, E::input}, {O::dispatched}, Stop{false}, kAbsent,
            Dispatch::settled, Effect::partial, Retry::never},
        // A stop after every step had an outcome keeps no flag.
        Row{"stop_after_last_step", {E::click}, {O::dispatched}, Stop{true}, kAbsent, Dispatch::settled, Effect::partial,
            Retry::afterReview}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// stoppedAt is the zero-based index of the step under way, here 1 after one completed step. If the
// stop comes after the last step there is no such index and the flag is cleared, but the error is
// kept.
TEST(FoldResult, StopMembers) {
    ActionResultFold fold(kAction, steps({E::click, E::submit}));
    fold.complete(O::dispatched);
    fold.stop(kTimeout, true);
    auto r = fold.result();
    EXPECT_EQ(r.completedSteps, 1);
    EXPECT_EQ(r.stoppedAt, 1);
    EXPECT_EQ(r.error, kTimeout);

    ActionResultFold done(kAction, steps({E::click}));
    done.complete(O::dispatched);
    EXPECT_FALSE(done.result().stoppedAt.has_value());
    EXPECT_FALSE(done.result().error.has_value());
    done.stop(kTimeout, true);
    EXPECT_FALSE(done.stop()->mayHaveDispatched);
    EXPECT_FALSE(done.result().stoppedAt.has_value());
    EXPECT_EQ(done.result().error, kTimeout);

    // Without a stop, a failed check gives its error; a stop's error wins over it.
    ActionResultFold checked(kAction, steps({E::input}));
    checked.complete(O::verified);
    checked.setPostcondition(kFailed);
    EXPECT_EQ(checked.result().error, kCheckFailed);
}

TEST(FoldGuards, OutcomesAfterStopOrEndAreDropped) {
    ActionResultFold fold(kAction, steps({E::click, E::click}));
    const ComputerEvidenceWire seen(ComputerEvidenceWire::Kind::text, "seen");
    fold.complete(O::dispatched, {seen});
    fold.stop(kTimeout, false);
    // Dropped together with its evidence, so both counts below stay at 1.
    fold.complete(O::verified, {seen});
    // The first stop wins: neither the second error nor its flag replaces what is stored.
    fold.stop(ComputerErrorWire(ComputerErrorCode::cancelled, "second"), true);
    EXPECT_EQ(fold.outcomes().size(), 1u);
    EXPECT_EQ(fold.evidence().size(), 1u);
    EXPECT_EQ(fold.stop()->error, kTimeout);
    EXPECT_FALSE(fold.stop()->mayHaveDispatched);
    EXPECT_TRUE(fold.isStopped());
    EXPECT_TRUE(fold.isFinished());
    EXPECT_TRUE(fold.anyDispatched());

    ActionResultFold full(kAction, steps({E::read}));
    EXPECT_FALSE(full.isFinished());
    full.complete(O::verified);
    // The single step already has its outcome, so this one is past the end. It is dropped with its
    // evidence, and nextStep stays at 1, the number of steps.
    full.complete(O::verified, {seen});
    EXPECT_EQ(full.nextStep(), 1);
    EXPECT_TRUE(full.evidence().empty());
    EXPECT_TRUE(full.isFinished());
    EXPECT_FALSE(full.isStopped());
    // A reading step's verified outcome still counts as reaching the target.
    EXPECT_TRUE(full.anyDispatched());

    ActionResultFold maybe(kAction, steps({E::click}));
    EXPECT_FALSE(maybe.anyDispatched());
    // No outcome exists here; the uncertain stop alone is enough for anyDispatched.
    maybe.stop(kTimeout, true);
    EXPECT_TRUE(maybe.anyDispatched());
}

TEST(FoldGuards, ForegroundIsNeverReplaced) {
    ActionResultFold fold(kAction, steps({E::click}));
    // Foreground stays whichever order the reports come in: a later background does not replace
    // it, and it replaces an earlier background.
    fold.delivered(ComputerDelivery::foreground);
    fold.delivered(ComputerDelivery::background);
    EXPECT_EQ(fold.result().delivery, ComputerDelivery::foreground);
    ActionResultFold other(kAction, steps({E::click}));
    other.delivered(ComputerDelivery::background);
    EXPECT_EQ(other.delivery(), ComputerDelivery::background);
    // Unlike complete, delivered still counts after a stop, so a late report can raise background
    // to foreground.
    other.stop(kTimeout, false);
    other.delivered(ComputerDelivery::foreground);
    EXPECT_EQ(other.result().delivery, ComputerDelivery::foreground);
}

TEST(FoldGuards, DownloadsAndDisturbancesAreCapped) {
    ActionResultFold fold(kAction, steps({E::click}));
    const auto download = [](std::string name) { return *ComputerDownloadWire::make(name, "/tmp/" + name, 1); };
    // The limit of 5 can cut inside a batch: after these three, the batch of four adds d and e and
    // loses f and g, and h comes too late.
    fold.downloaded({download("a"), download("b"), download("c")});
    fold.downloaded({download("d"), download("e"), download("f"), download("g")});
    fold.downloaded({download("h")});
    ASSERT_EQ(fold.downloads().size(), 5u);
    EXPECT_EQ(fold.downloads()[3].name, "d");
    EXPECT_EQ(fold.downloads()[4].name, "e");
    EXPECT_FALSE(fold.result().disturbances.has_value());

    const ComputerDisturbanceWire d(ComputerDisturbanceWire::Kind::pointer, ComputerDisturbanceWire::Attribution::person, false);
    // Disturbances are still taken after a stop, up to 8 of the 12 offered here. With none, the
    // result leaves the member out instead of giving an empty list.
    fold.stop(kTimeout, false);
    fold.disturbed(std::vector<ComputerDisturbanceWire>(6, d));
    fold.disturbed(std::vector<ComputerDisturbanceWire>(6, d));
    EXPECT_EQ(fold.disturbances().size(), 8u);
    EXPECT_EQ(fold.result().disturbances->size(), 8u);
    EXPECT_EQ(fold.result().downloads->size(), 5u);
}

TEST(FoldGuards, SettablePropertiesAndCopies) {
    ActionResultFold fold(kAction, steps({E::click}));
    // The later route wins, in contrast to delivery, where foreground stays.
    fold.setRoute(ActionResultWire::Route::menu);
    fold.setRoute(ActionResultWire::Route::accessibility);
    fold.setInvalidated(std::string(600, 'x'));
    // Folds are values: completing a step on the copy leaves the original without outcomes.
    ActionResultFold copy = fold;
    copy.complete(O::dispatched);
    EXPECT_TRUE(fold.outcomes().empty());
    const auto r = fold.result();
    EXPECT_EQ(r.route, ActionResultWire::Route::accessibility);
    EXPECT_EQ(r.invalidated->size(), 500u);
    EXPECT_EQ(fold.result(), r);  // taking the result changes nothing
}

struct SentenceRow {
    const char* name;
    std::string condition;
    std::string summary;
};

class FoldUnmetSentence : public ::testing::TestWithParam<SentenceRow> {};

TEST_P(FoldUnmetSentence, LeadsTheEvidence) {
    const SentenceRow& row = GetParam();
    ActionResultFold fold(kAction, steps({E::click}));
    // This evidence of the step's own shows that the sentence is put in front of it and does not
    // replace it.
    fold.complete(O::dispatched, {ComputerEvidenceWire(ComputerEvidenceWire::Kind::url, "https://a")});
    fold.setPostcondition(Postcondition::notHeld(condition(row.condition)));
    const auto r = fold.result();
    ASSERT_EQ(r.evidence.size(), 2u);
    EXPECT_EQ(r.evidence[0].kind, ComputerEvidenceWire::Kind::text);
    EXPECT_FALSE(r.evidence[0].resourceId.has_value());
    EXPECT_EQ(r.evidence[0].summary, row.summary);
    EXPECT_EQ(r.evidence[1].summary, "https://a");
}

using wire_test::repeated;

// A detail is quoted whenever the condition has one, even an empty one, and left out with its
// quotes when there is none, as with enabled or newText without a pattern. Menu paths are joined
// with a greater-than sign. The limit of 400 counts characters, not bytes: 400 two-byte letters
// are kept whole, while 401 become 399 and an ellipsis, again 400 in all.
INSTANTIATE_TEST_SUITE_P(
    Sentences, FoldUnmetSentence,
    ::testing::Values(
        SentenceRow{"text_appears", R"({"kind":"textAppears","text":"Done"})",
                    "Postcondition not met after the steps: textAppears \u201CDone\u201D."},
        SentenceRow{"enabled", R"({"kind":"enabled","locator":{"ref":"e1"}})", "Postcondition not met after the steps: enabled."},
        SentenceRow{"value_equals_empty_still_quoted", R"({"kind":"valueEquals","locator":{"ref":"e1"},"text":""})",
                    "Postcondition not met after the steps: valueEquals \u201C\u201D."},
        SentenceRow{"menu_path_joined", R"({"kind":"menuItemAvailable","path":["File","Export","PDF"]})",
                    "Postcondition not met after the steps: menuItemAvailable \u201CFile > Export > PDF\u201D."},
        SentenceRow{"url_matches", R"({"kind":"urlMatches","pattern":"https://example.com/done"})",
                    "Postcondition not met after the steps: urlMatches \u201Chttps://example.com/done\u201D."},
        SentenceRow{"new_text_without_pattern", R"({"kind":"newText"})", "Postcondition not met after the steps: newText."},
        SentenceRow{"new_text_with_pattern", R"({"kind":"newText","pattern":"Saved"})",
                    "Postcondition not met after the steps: newText \u201CSaved\u201D."},
        SentenceRow{"detail_of_400_kept",
                    R"({"kind":"valueEquals","locator":{"ref":"e1"},"text":")" + repeated("\xC3\xA9", 400) + "\"}",
                    "Postcondition not met after the steps: valueEquals \u201C" + repeated("\xC3\xA9", 400) + "\u201D."},
        SentenceRow{"detail_of_401_cut",
                    R"({"kind":"valueEquals","locator":{"ref":"e1"},"text":")" + repeated("\xC3\xA9", 401) + "\"}",
                    "Postcondition not met after the steps: valueEquals \u201C" + repeated("\xC3\xA9", 399) + "\u2026\u201D."}),
    [](const ::testing::TestParamInfo<SentenceRow>& info) { return std::string(info.param.name); });

TEST(FoldEvidence, UnmetSentenceFirstThenTwentyKept) {
    ActionResultFold fold(kAction, steps({E::click}));
    std::vector<ComputerEvidenceWire> collected;
    for (int i = 0; i < 20; ++i) collected.emplace_back(ComputerEvidenceWire::Kind::value, std::to_string(i));
    fold.complete(O::dispatched, collected);
    EXPECT_EQ(fold.result().evidence.size(), 20u);
    EXPECT_EQ(fold.result().evidence.back().summary, "19");
    // The sentence takes the first of the 20 places, so the last collected item, 19, falls out and
    // 18 closes the list.
    fold.setPostcondition(kNotHeld);
    fold.stop(kTimeout, false);  // stopped or not, the sentence leads
    const auto r = fold.result();
    ASSERT_EQ(r.evidence.size(), 20u);
    EXPECT_EQ(r.evidence.front().summary, "Postcondition not met after the steps: textAppears \u201CDone\u201D.");
    EXPECT_EQ(r.evidence.back().summary, "18");
}

// A refusal gives a result as if the fold had stopped for certain at step 0 with no outcome, hence
// safe even though a submit is among the steps. The message of 2500 characters is cut to 2000.
TEST(FoldRefused, NothingSentNothingReached) {
    const auto r = ActionResultFold::refused(kAction, steps({E::click, E::submit}), ComputerErrorCode::noBackgroundRoute,
                                             std::string(2500, 'm'), ComputerRefusalReason::covered);
    EXPECT_EQ(r.dispatch, Dispatch::notDispatched);
    EXPECT_EQ(r.effect, Effect::none);
    EXPECT_EQ(r.retry, Retry::safe);
    EXPECT_EQ(r.completedSteps, 0);
    EXPECT_EQ(r.stoppedAt, 0);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->code, ComputerErrorCode::noBackgroundRoute);
    EXPECT_EQ(r.error->message.size(), 2000u);
    EXPECT_EQ(r.error->reason, ComputerRefusalReason::covered);
    EXPECT_TRUE(r.evidence.empty());
    // With no steps there is no index to stop at, so stoppedAt is missing from the JSON, as is the
    // reason that was not given. The empty evidence list is still written, and the members come in
    // alphabetical order.
    EXPECT_EQ(ComputerWireCoding::encode(ActionResultFold::refused(kAction, {}, ComputerErrorCode::busy, "Busy.", std::nullopt)),
              R"({"actionId":")" + kAction +
                  R"(","completedSteps":0,"dispatch":"not_dispatched","effect":"none","error":{"code":"busy","message":"Busy."},"evidence":[],"retry":"safe"})");
}

}  // namespace
}  // namespace qel
