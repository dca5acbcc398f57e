/*
 * Checks the ordered list of runs: sending messages to the right run, dropping reviews that a
 * newer run replaces, counting marks for the dock, following undo, reusing an earlier answer and
 * finding the run under a point. Runs are kept in the order they were started, and several lookups
 * depend on it. The list stores the annotation ids each run drew, while the document passed in
 * decides which of them still stand.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureTextFixtures.h"
#include "CaptureText/CaptureTextRuns.h"

namespace qel {
namespace {

using namespace capture_text_testing;
using Tool = CaptureTextItem::Tool;
using Phase = CaptureTextRun::Phase;
using Out = CommandOutputAction;
using Summary = CaptureTextDockSummary;

// The phase is set after construction because a new run starts as thinking and would count as
// running. Done is the default, so a test has to ask for an unfinished run.
CaptureTextRun listedRun(const std::string& id, Out output, Phase phase = Phase::done, std::string command = "cmd",
                       std::vector<CaptureTextParagraph> paragraphs = fiveParagraphs()) {
    CaptureTextRun r(id, std::move(command), "Command", {CaptureTextScope::Kind::all, paragraphs.size()}, paragraphs, output,
                     std::nullopt, sequence(1000));
    r.phase = phase;
    return r;
}

TEST(CaptureTextRuns, LookupsAndRouting) {
    CaptureTextRuns list;
    EXPECT_EQ(list.running(), nullptr);
    EXPECT_EQ(list.latest(), nullptr);
    list.start(listedRun("a", Out::panel, Phase::streaming));
    list.start(listedRun("b", Out::panel, Phase::done));
    // Running looks at the phase and latest at the order alone, so they name different runs here.
    EXPECT_EQ(list.running()->id, "a");
    EXPECT_EQ(list.latest()->id, "b");

    const CaptureTextRuns before = list;
    EXPECT_FALSE(list.apply(progress("zz", CaptureTextProgressParams::State::done, Out::panel), AnnotationDocument{}));
    EXPECT_EQ(list, before);
    EXPECT_TRUE(list.apply(progress("a", CaptureTextProgressParams::State::done, Out::panel), AnnotationDocument{}));
    EXPECT_EQ(list.running(), nullptr);
    list.update("b", [](CaptureTextRun& r) { r.text = "changed"; });
    EXPECT_EQ(list.run("b")->text, "changed");
    list.remove("a");
    EXPECT_EQ(list.runs.size(), 1u);
}

TEST(CaptureTextRuns, ReviewsAndDroppingReplacedOnes) {
    CaptureTextRuns list;
    CaptureTextRun waiting = listedRun("old", Out::annotate);
    waiting.gated = true;
    waiting.review = review(1, 1);
    list.start(waiting);
    list.start(listedRun("plain", Out::annotate));
    EXPECT_EQ(list.reviewing(), nullptr);  // an older run awaiting acceptance does not count
    // The copies keep the gate and the review of the waiting run, so only the id and the
    // acceptance tell them apart.
    CaptureTextRun accepted = waiting;
    accepted.id = "accepted";
    accepted.accepted = true;
    list.start(accepted);
    CaptureTextRun newest = waiting;
    newest.id = "newest";
    list.start(newest);
    EXPECT_EQ(list.reviewing()->id, "newest");
    // The newest waiting run is kept and older waiting ones go. "plain" was never gated and
    // "accepted" is past its gate, so both stay and three runs are left.
    EXPECT_EQ(list.dropReplacedReviews(), (std::vector<std::string>{"old"}));
    EXPECT_EQ(list.runs.size(), 3u);
    // Naming another run takes away the exemption of the newest waiting run, which is now dropped
    // as well.
    EXPECT_EQ(list.dropReplacedReviews("plain"), (std::vector<std::string>{"newest"}));
    EXPECT_EQ(CaptureTextRuns{}.dropReplacedReviews(), std::vector<std::string>{});
}

TEST(CaptureTextRuns, DockSummaryCountsStandingMarks) {
    CaptureTextRuns list;
    EXPECT_TRUE(list.summary(AnnotationDocument{}).isEmpty());
    CaptureTextRun marks = listedRun("m", Out::annotate);
    marks.items = {item(Tool::replace, "p1"), item(Tool::highlight, "p2"), item(Tool::step, "p3"), atCoords(Tool::box, 0, 0, 9, 9),
                   atCoords(Tool::mosaic, 0, 0, 9, 9), item(Tool::step, "p4")};
    // Index 9 lies past the six items. Its annotation 10 still belongs to the run and is listed
    // among the ids, but it adds nothing to the summary because no item gives it a tool.
    marks.applied = {{0, {idOf(1), idOf(2)}}, {1, {idOf(3), idOf(4), idOf(5)}}, {2, {idOf(6)}}, {3, {idOf(7)}}, {4, {idOf(8)}},
                     {5, {idOf(9)}}, {9, {idOf(10)}}};
    list.start(marks);
    const AnnotationDocument doc({mark(idOf(1)), mark(idOf(2)), mark(idOf(3)), mark(idOf(4)), mark(idOf(5)), mark(idOf(6)),
                                  mark(idOf(7)), mark(idOf(8)), mark(idOf(10)), mark(idOf(99))});
    // One translation for two overlay annotations; three strokes count 3; item 5's step was deleted.
    EXPECT_EQ(list.summary(doc), (Summary{1, 1, 3, 1, 1, std::nullopt}));
    EXPECT_EQ(list.annotationIDs(doc).size(), 9u);  // all but 99, the person's own
    EXPECT_TRUE(list.summary(AnnotationDocument{}).isEmpty());

    CaptureTextRun replacing = listedRun("r", Out::replaceSelection, Phase::streaming, "cmd", std::vector<CaptureTextParagraph>(7, paragraph("x", Rect(0, 0, 5, 5))));
    replacing.items = {item(Tool::replace, "p1"), item(Tool::replace, "p2"), item(Tool::replace, "p3")};
    replacing.applied = {{0, {idOf(20)}}, {1, {idOf(21)}}, {2, {idOf(22)}}};
    list.start(replacing);
    // The document is empty, yet three of seven paragraphs count as replaced: progress is taken
    // from what the run has applied, not from the marks still standing.
    EXPECT_EQ(list.summary(AnnotationDocument{}).running, (Summary::Running{Summary::Replacing{3, 7}}));
    // Once a change is pending, the three replacements belong to the version being remade, so the
    // run is shown as reading again.
    list.update("r", [](CaptureTextRun& r) { r.review = review(1, 1, CaptureTextProgressParams::Review::Pending::adjust); });
    EXPECT_EQ(list.summary(AnnotationDocument{}).running, (Summary::Running{Summary::Reading{}}));
}

TEST(CaptureTextRuns, FollowAndAgain) {
    CaptureTextRuns list;
    list.start(listedRun("plain", Out::annotate));
    // A run without landings has no version to go back to and is left out of the result.
    EXPECT_TRUE(list.follow(AnnotationDocument{}).empty());

    CaptureTextRun versions = listedRun("v", Out::annotate);
    versions.review = review(2, 2);
    versions.items = {item(Tool::step, "p1")};
    versions.landings.landings[1] = {"", {item(Tool::step, "p2")}, {{0, {idOf(1)}}}};
    versions.landings.landings[2] = {"", {item(Tool::step, "p1")}, {{0, {idOf(2)}}}};
    versions.landings.current = 2;
    versions.applied = {{0, {idOf(2)}}};
    list.start(versions);
    // Mark 2 of the current landing is gone and mark 1 belongs to landing 1, so the run switches
    // to version 1. The result names each switched run with its version.
    EXPECT_EQ(list.follow(AnnotationDocument({mark(idOf(1))})), (std::vector<CaptureTextRuns::Following>{{"v", 1}}));
    EXPECT_EQ(list.run("v")->following, 1);

    const auto five = fiveParagraphs();
    const std::vector<CaptureTextParagraph> shuffled{five[4], five[2], five[0], five[1], five[3]};
    EXPECT_EQ(list.again("cmd", Out::annotate, shuffled)->id, "v");  // a set of keys: order does not matter
    EXPECT_EQ(list.again("cmd", Out::panel, shuffled), std::nullopt);
    std::vector<CaptureTextParagraph> moved = five;
    moved[0] = paragraph("one", Rect(300, 0, 100, 10));
    // One changed paragraph makes a different set of keys, so the old answer is not offered.
    EXPECT_EQ(list.again("cmd", Out::annotate, moved), std::nullopt);
    // This run is done and reviewed, so only its command keeps it from being reused.
    CaptureTextRun ask = listedRun("ask", Out::panel, Phase::done, CaptureTextRun::kAskID);
    ask.review = review(1, 1);
    list.start(ask);
    EXPECT_EQ(list.again(CaptureTextRun::kAskID, Out::panel, five), std::nullopt);
    // Still streaming its first answer: not versioned.
    CaptureTextRun streaming = listedRun("s", Out::panel, Phase::streaming, "other");
    streaming.review = review(1, 1);
    list.start(streaming);
    EXPECT_EQ(list.again("other", Out::panel, five), std::nullopt);
}

TEST(CaptureTextRuns, ReopeningAndMarks) {
    CaptureTextRuns list;
    EXPECT_TRUE(list.reopens());
    CaptureTextRun replaced = listedRun("rep", Out::replaceSelection);
    replaced.review = review(1, 1);
    replaced.items = {item(Tool::replace, "p1")};
    replaced.applied = {{0, {idOf(1)}}};
    list.start(replaced);
    CaptureTextRun steps = listedRun("steps", Out::annotate);
    steps.review = review(1, 1);
    steps.items = {item(Tool::step, "p5")};
    steps.applied = {{0, {idOf(2)}}};
    list.start(steps);

    // The overlay and the badge carry ids that the two runs list as applied, which is how a hit
    // leads back to a run. Id 3 is in neither list.
    const Annotation overlay{idOf(1), AnnotationShape{AnnotationShape::Text{"uno", Rect(0, 0, 30, 10)}}, AnnotationStyle{}};
    const Annotation badge{idOf(2), AnnotationShape{AnnotationShape::Step{{200, 200}, std::nullopt}}, AnnotationStyle{}};
    const Annotation pen{idOf(3), AnnotationShape{AnnotationShape::Pen{{{300, 300}, {310, 300}}}}, AnnotationStyle{}};
    const AnnotationDocument doc({overlay, badge, pen});
    // Inside p1's box, off the overlay itself: still reopens the replacement run.
    EXPECT_EQ(list.reopening({80, 5}, doc)->id, "rep");
    EXPECT_EQ(list.reopening({80, 5}, AnnotationDocument({badge})), std::nullopt);  // its replacement was deleted
    EXPECT_EQ(list.reopening({200, 200}, doc)->id, "steps");
    // Unlike reopening, mark passes over text annotations even when a run drew them, as the check
    // at (10, 5) shows.
    EXPECT_EQ(list.mark({200, 200}, doc), "steps");
    EXPECT_EQ(list.mark({305, 300}, doc), std::nullopt);  // the person's pen stroke
    EXPECT_EQ(list.mark({10, 5}, doc), std::nullopt);     // a text annotation

    // A single unfinished run blocks the whole list: the badge that reopened "steps" a moment ago
    // now gives nothing, although that run has not changed.
    CaptureTextRun thinking = listedRun("t", Out::panel, Phase::thinking);
    list.start(thinking);
    EXPECT_FALSE(list.reopens());
    EXPECT_EQ(list.reopening({200, 200}, doc), std::nullopt);
    EXPECT_EQ(list.mark({200, 200}, doc), std::nullopt);
}

}  // namespace
}  // namespace qel
