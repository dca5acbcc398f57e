/*
 * Checks a single run from creation to its drawn result: numbering and cutting paragraphs,
 * building payloads, taking in progress messages, and tracking which annotations belong to which
 * version. A message fills the items, the caller draws those still unapplied and reports the new
 * annotation ids through landed, and a complete drawing is remembered under the review's version.
 * Undo and redo are then followed by comparing the remembered ids with those still shown. The run
 * never holds the document, so calls that depend on standing marks are handed one.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureTextFixtures.h"
#include "CaptureText/CaptureTextRun.h"

namespace qel {
namespace {

using namespace capture_text_testing;
using Tool = CaptureTextItem::Tool;
using State = CaptureTextProgressParams::State;
using Phase = CaptureTextRun::Phase;
using Out = CommandOutputAction;

// makeRun passes this scope whatever list it is given, so it says 5 even for runs of 0, 11 or 5000
// paragraphs.
const CaptureTextScope kAll5{CaptureTextScope::Kind::all, 5};

// The fixed id source makes the burst predictable: a new run takes the first id, idOf(100).
// Progress messages must carry the id "ct-run" to be accepted by these runs.
CaptureTextRun makeRun(Out output, std::vector<CaptureTextParagraph> paragraphs = fiveParagraphs(), std::string command = "translate") {
    return CaptureTextRun("ct-run", std::move(command), "Translate", kAll5, paragraphs, output, Rect(0, 0, 100, 100), sequence(100));
}

std::vector<std::string> ids(const std::vector<CaptureTextRun::Paragraph>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
}

TEST(CaptureTextRunCreation, NumbersParagraphsAndMintsIds) {
    std::vector<CaptureTextParagraph> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back(paragraph("t" + std::to_string(i), Rect(0, 20.0 * i, 50, 10)));
    const CaptureTextRun run = makeRun(Out::panel, eleven);
    // Ids count from 1 while the texts count from 0, so the eleventh paragraph, "t10", is p11. An
    // id past the end gives null.
    EXPECT_EQ(run.paragraphs.back().id, "p11");
    EXPECT_EQ(run.paragraph("p11")->text, "t10");
    EXPECT_EQ(run.paragraph("p12"), nullptr);
    EXPECT_EQ(run.phase, Phase::thinking);
    EXPECT_EQ(run.burst, idOf(100));

    const CaptureTextRun empty = makeRun(Out::panel, {});
    EXPECT_TRUE(empty.paragraphs.empty());
    EXPECT_TRUE(empty.known.empty());
    EXPECT_EQ(empty.paragraph("p1"), nullptr);

    const std::string minted = CaptureTextRun::mintID([] { return *uuid::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); });
    EXPECT_EQ(minted, "ct-e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // Three characters of prefix and the 36 of a hyphenated UUID make 39. The parsed value above
    // also shows that capitals come out in lower case.
    EXPECT_EQ(CaptureTextRun::mintID().size(), 39u);
}

TEST(CaptureTextRunCreation, ANewRunSendsOnlyWhatFitsThePayload) {
    // Every paragraph is sent as given, so more than the budget must be cut here or the page refuses the run.
    std::vector<CaptureTextParagraph> many;
    for (int i = 0; i < 5000; ++i) many.push_back(paragraph("x", Rect(0, 12.0 * i, 10, 10)));
    const CaptureTextRun run = makeRun(Out::panel, many);
    // The cut is made on creation, so the paragraphs, the known ids and the event all agree on the
    // same count, and no id exists for a paragraph that was not sent.
    EXPECT_EQ(run.paragraphs.size(), 3159u);
    EXPECT_EQ(run.known.size(), 3159u);
    EXPECT_EQ(run.event(CaptureTextRunEvent::Surface::capture, "c", std::nullopt, std::nullopt, {}).paragraphs.size(), 3159u);
}

TEST(CaptureTextRunState, DerivedStates) {
    CaptureTextRun run = makeRun(Out::panel);
    run.phase = Phase::failed;
    EXPECT_EQ(run.shownPhase(), Phase::failed);
    EXPECT_FALSE(run.versioned());
    // A failed run that holds a review still has a version to show, so it is presented as done
    // although phase itself stays failed.
    run.review = review(1, 1);
    EXPECT_EQ(run.shownPhase(), Phase::done);
    EXPECT_TRUE(run.versioned());
    run.phase = Phase::streaming;
    EXPECT_EQ(run.shownPhase(), Phase::streaming);
    EXPECT_FALSE(run.versioned());
    // While streaming, a review alone does not make the run versioned. A pending change does,
    // because it tells a remake of an existing version from a first answer.
    run.review = review(1, 1, CaptureTextProgressParams::Review::Pending::adjust);
    EXPECT_TRUE(run.versioned());
    EXPECT_TRUE(run.remaking());

    CaptureTextRun gated = makeRun(Out::annotate);
    // Gating alone makes the run await review; awaiting apply also needs a review to be there.
    gated.gated = true;
    EXPECT_TRUE(gated.awaitsReview());
    EXPECT_FALSE(gated.awaitsApply());  // no review yet
    gated.review = review(1, 1);
    EXPECT_TRUE(gated.awaitsApply());

    EXPECT_FALSE(CaptureTextRun::draws(CaptureTextRun::destinationOf(Out::copy), Tool::step));
    EXPECT_FALSE(CaptureTextRun::draws(CaptureTextRun::Destination::steps, Tool::highlight));
    EXPECT_FALSE(CaptureTextRun::draws(CaptureTextRun::Destination::marks, Tool::replace));
}

TEST(CaptureTextRunLandings, VersionOfTheBestMatchingLanding) {
    CaptureTextLandings l;
    l.landings[1].applied = {{0, {idOf(1), idOf(2)}}};
    l.landings[2].applied = {{0, {idOf(1)}}, {1, {idOf(3)}}};
    l.landings[3].applied = {{0, {idOf(3)}}};
    const std::set<uuid::Uuid> shown{idOf(1), idOf(2), idOf(3)};
    EXPECT_EQ(l.version(shown), 2);  // 1 and 2 overlap by 2: the larger version wins
    // The current landing is not a candidate for itself. With 2 out, landing 1 wins with two
    // shared ids against one for landing 3. Without any shared id there is no version at all.
    l.current = 2;
    EXPECT_EQ(l.version(shown), 1);
    EXPECT_EQ(l.version({}), std::nullopt);
}

TEST(CaptureTextRunPayloads, EventAndReadingCarryGridBounds) {
    CaptureTextRun run("ct-a", "c", "C", {CaptureTextScope::Kind::screenshot, 2},
                       {paragraph("left", Rect(0, 0, 50, 25)), paragraph("outside", Rect(-80, 0, 40, 10))}, Out::panel,
                       Rect(0, 0, 200, 100), sequence());
    const CaptureTextRunEvent e = run.event(CaptureTextRunEvent::Surface::longScreenshot, std::nullopt, "why?", std::nullopt, {});
    EXPECT_EQ(e.runId, "ct-a");
    EXPECT_EQ(e.scope, CaptureTextRunEvent::Scope::all);  // a screenshot scope is reported as all
    ASSERT_EQ(e.paragraphs.size(), 2u);
    ASSERT_TRUE(e.paragraphs[0].bounds);
    // Bounds are scaled from the selection to a grid of 1000: x is 50 / 200 * 1000 = 250 and y is
    // 25 / 100 * 1000 = 250. The paragraph left of the selection is still sent, only without
    // bounds.
    EXPECT_EQ(e.paragraphs[0].bounds->x2, 250);
    EXPECT_EQ(e.paragraphs[0].bounds->y2, 250);
    EXPECT_FALSE(e.paragraphs[1].bounds);  // wholly left of the selection
    EXPECT_EQ(e.commandId, std::nullopt);

    // Without selection bounds there is nothing to scale against, so a paragraph is read without
    // bounds wherever it lies.
    CaptureTextRun unbounded("ct-b", "c", "C", {CaptureTextScope::Kind::picked, 1}, {paragraph("x", Rect(0, 0, 5, 5))}, Out::panel,
                             std::nullopt, sequence());
    const auto reading = unbounded.reading({});
    EXPECT_EQ(reading.scope, CaptureTextActionEvent::Reading::Scope::picked);
    EXPECT_FALSE(reading.paragraphs.at(0).bounds);
}

TEST(CaptureTextRunPayloads, RescopeKeepsIdsAndTheBudget) {
    const auto five = fiveParagraphs();
    {
        CaptureTextRun ask = makeRun(Out::panel, five, CaptureTextRun::kAskID);
        // An empty list differs from nullopt here: it says that the run changed and now has no
        // paragraphs, while nullopt says that nothing changed.
        EXPECT_EQ(ask.rescope({}, kAll5, std::nullopt), std::vector<CaptureTextRun::Paragraph>{});
        EXPECT_TRUE(ask.paragraphs.empty());
        EXPECT_EQ(ask.known.size(), 5u);  // known only grows
    }
    // Emptying needs both the ask command and panel output. Each pair here lacks one of the two,
    // so the call must leave the run fully untouched.
    for (auto [command, output] : {std::pair<std::string, Out>{CaptureTextRun::kAskID, Out::insertAfterSelection}, {"cmd", Out::panel}}) {
        CaptureTextRun run = makeRun(output, five, command);
        const CaptureTextRun before = run;
        EXPECT_EQ(run.rescope({}, kAll5, std::nullopt), std::nullopt) << command;
        EXPECT_EQ(run, before);
    }
    CaptureTextRun run = makeRun(Out::panel, five);
    const std::vector<CaptureTextParagraph> reversed(five.rbegin(), five.rend());
    // Null bounds are not taken as a change, although the run holds 100 by 100. Order alone is no
    // change either.
    EXPECT_EQ(run.rescope(reversed, kAll5, std::nullopt), std::nullopt);  // same set, scope and bounds
    EXPECT_EQ(run.rescope(reversed, kAll5, Rect(0, 0, 100, 100)), std::nullopt);  // equal bounds
    // The changed scope kind is enough for the call to go through, and then the new order is taken
    // over while each paragraph keeps its id.
    const auto moved = run.rescope(reversed, {CaptureTextScope::Kind::picked, 5}, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_EQ(ids(*moved), (std::vector<std::string>{"p5", "p4", "p3", "p2", "p1"}));

    // Paragraphs already known get their old ids back, p2 and p1. New ones continue after the five
    // known ids, whatever their place in the list, so an id is never reused for another text.
    const auto grown = run.rescope({five[1], paragraph("six", Rect(0, 200, 10, 10)), five[0], paragraph("seven", Rect(0, 220, 10, 10))},
                                   {CaptureTextScope::Kind::picked, 4}, Rect(0, 0, 50, 50));
    ASSERT_TRUE(grown);
    EXPECT_EQ(ids(*grown), (std::vector<std::string>{"p2", "p6", "p1", "p7"}));
    EXPECT_TRUE(run.selectionBounds->equalTo(Rect(0, 0, 50, 50)));
    EXPECT_EQ(run.known.size(), 7u);

    // Over the budget: the tail is cut and its new ids are never stored.
    std::vector<CaptureTextParagraph> many;
    for (int i = 0; i < 5000; ++i) many.push_back(paragraph("y", Rect(500, 12.0 * i, 10, 10)));
    // Seven ids are known, so numbering goes on at p8 and the last of the 3159 kept paragraphs is
    // p3166. p3167 must not exist, or the run would know an id that was never sent.
    const auto cut = run.rescope(many, {CaptureTextScope::Kind::all, 5000}, std::nullopt);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 3159u);
    EXPECT_EQ(cut->front().id, "p8");
    EXPECT_EQ(run.known.size(), 7u + 3159u);
    EXPECT_EQ(run.known.count("p" + std::to_string(7 + 3159 + 1)), 0u);
}

TEST(CaptureTextRunLandings, LandedRememberFollowAndStepNumbers) {
    // A card run draws nothing: it stands and is remembered as soon as a review arrives.
    CaptureTextRun card = makeRun(Out::panel);
    EXPECT_TRUE(card.allAppliedStand(AnnotationDocument{}));
    ASSERT_TRUE(card.apply(progress("ct-run", State::done, Out::panel, std::vector{item(Tool::step, "p1")}), AnnotationDocument{}));
    EXPECT_TRUE(card.unapplied().empty());
    // The landing is stored under the review's version, so the review has to be set before
    // remember is called.
    card.review = review(1, 1);
    card.remember();
    EXPECT_EQ(card.landings.current, 1);

    CaptureTextRun run = makeRun(Out::annotate);
    run.items = {item(Tool::step, "p1"), item(Tool::highlight, "p2"), item(Tool::step, "p3")};
    run.review = review(1, 1);
    // Leftovers of an earlier drawing are planted here because landed must clear both even when
    // none of the reported indices fits.
    run.superseded = {idOf(9)};
    run.redrawn = {{0, {idOf(8)}}};
    run.landed({{7, {idOf(1)}}});  // an index past the items is ignored, the rest still happens
    EXPECT_TRUE(run.applied.empty());
    EXPECT_TRUE(run.superseded.empty());
    EXPECT_TRUE(run.redrawn.empty());
    EXPECT_FALSE(run.landings.current);  // items are still unapplied
    EXPECT_FALSE(run.restored(AnnotationDocument{}));  // nothing drawn yet

    // An item may own several annotations, as item 1 does. Once each of the three items has an
    // entry, the landing is stored as version 1 without a separate call to remember.
    run.landed({{0, {idOf(1)}}, {1, {idOf(2), idOf(3)}}, {2, {idOf(4)}}});
    EXPECT_EQ(run.landings.current, 1);
    // None of the items replaces text, so 0 of the run's five paragraphs count as replaced.
    EXPECT_EQ(run.replaced(), (CaptureTextRun::Replaced{0, 5}));

    // Step 50 is not the run's own but still takes number 3, which pushes the run's remaining step
    // to 4. Numbers follow the document, not the item list.
    AnnotationDocument doc({mark(idOf(50), AnnotationShape::Step{{1, 1}, std::nullopt}), mark(idOf(4), AnnotationShape::Step{{2, 2}, std::nullopt}),
                            mark(idOf(2)), mark(idOf(3))});
    doc.stepStartIndex = 3;
    // Item 0's step was deleted; item 2's step is the second step of the document: 3 + 2 - 1.
    EXPECT_EQ(run.stepNumbers(doc), (std::map<std::size_t, std::int64_t>{{2, 4}}));
    // One missing annotation, id 1, is enough to make this false.
    EXPECT_FALSE(run.allAppliedStand(doc));

    // Version 2 lands with other marks; an undo brings back version 1's annotations.
    const auto v1 = run.landings.landings.at(1);
    run.review = review(2, 2);
    // Index 0 covers the only item set below, so nothing is left unapplied when version 2 is
    // remembered.
    run.applied = {{0, {idOf(11)}}};
    run.items = {item(Tool::step, "p4")};
    run.remember();
    EXPECT_EQ(run.landings.current, 2);
    // Id 1 also matches version 1, but the current landing wins as long as its own mark is shown.
    EXPECT_EQ(run.follow({idOf(11), idOf(1)}), std::nullopt);  // the current marks still stand
    EXPECT_EQ(run.landings.current, 2);
    // With id 11 gone, ids 1 and 2 point to version 1. The run takes over that landing's items
    // while its review stays at version 2, and following records this gap.
    EXPECT_EQ(run.follow({idOf(1), idOf(2)}), 1);
    EXPECT_EQ(run.following, 1);
    EXPECT_EQ(run.items, v1.items);
    EXPECT_EQ(run.shownVersion, 1);
    run.remember();  // while following, nothing is stored
    EXPECT_EQ(run.landings.current, 1);
    // Following ends here and the items change back, yet the result is nullopt. A caller must not
    // read nullopt as proof that the run is unchanged.
    EXPECT_EQ(run.follow({idOf(11)}), std::nullopt);  // back on the review's own version
    EXPECT_EQ(run.following, std::nullopt);
    EXPECT_EQ(run.items, (std::vector{item(Tool::step, "p4")}));
    // Unknown marks clear the current landing, so no version is claimed for a document that shows
    // none of them.
    EXPECT_EQ(run.follow({idOf(77)}), std::nullopt);  // matches no landing
    EXPECT_EQ(run.landings.current, std::nullopt);
}

TEST(CaptureTextRunLandings, ReapplyRedrawsUnderTheOldIds) {
    CaptureTextRun run = makeRun(Out::annotate);
    run.items = {item(Tool::step, "p1")};
    run.landed({{0, {idOf(1)}}});
    const AnnotationDocument withMark({mark(idOf(1))});
    run.reapply(withMark, sequence(60));
    EXPECT_EQ(run.applied.size(), 1u);  // still standing: nothing changes
    // With the mark gone, item 0 becomes unapplied again. Its old id moves to redrawn so that the
    // next drawing can use it, and a fresh burst is taken for that drawing.
    run.reapply(AnnotationDocument{}, sequence(60));
    EXPECT_TRUE(run.applied.empty());
    EXPECT_EQ(run.redrawn, (CaptureTextApplied{{0, {idOf(1)}}}));
    EXPECT_EQ(run.burst, idOf(60));
    EXPECT_EQ(run.unapplied(), (std::vector<std::size_t>{0}));
}

TEST(CaptureTextRunProgress, MessagesUpdateTheRun) {
    const AnnotationDocument none;
    CaptureTextRun run = makeRun(Out::panel);
    const CaptureTextRun before = run;
    // A message for another run is refused before anything is touched.
    EXPECT_FALSE(run.apply(progress("ct-other", State::done, Out::panel), none));
    EXPECT_EQ(run, before);

    // Placeable items only: p9 is unknown, coords without a paragraph stay, a bare item goes.
    CaptureTextItem bare = item(Tool::box, std::nullopt);
    // Filtering happens before storing, so item indices refer to the shortened list: the step on
    // p2 is given at position 3 but stored at 1.
    const std::vector<CaptureTextItem> given{item(Tool::replace, "p9"), atCoords(Tool::box, 1, 2, 3, 4), bare, item(Tool::step, "p2")};
    ASSERT_TRUE(run.apply(progress("ct-run", State::streaming, Out::panel, given, "lead"), none));
    EXPECT_EQ(run.items, (std::vector{atCoords(Tool::box, 1, 2, 3, 4), item(Tool::step, "p2")}));
    EXPECT_EQ(run.lead, "lead");
    EXPECT_TRUE(run.apply(progress("ct-run", State::done, Out::panel), none));
    EXPECT_EQ(run.items.size(), 2u);  // done without a result keeps it
    EXPECT_TRUE(run.apply(progress("ct-run", State::streaming, Out::panel), none));
    EXPECT_TRUE(run.items.empty());  // streaming without a result empties it
    EXPECT_EQ(run.lead, "");

    // Copy: without review 1; false leaves it.
    EXPECT_TRUE(run.apply(progress("ct-run", State::done, Out::copy), none, true));
    EXPECT_EQ(run.copied, 1);
    auto reviewed = progress("ct-run", State::done, Out::copy);
    reviewed.review = review(3, 3);
    // With the flag false, review version 3 is not recorded and copied keeps the version noted
    // earlier.
    EXPECT_TRUE(run.apply(reviewed, none, false));
    EXPECT_EQ(run.copied, 1);

    // A pending review keeps a draft of placeable items; without pending there is none.
    auto remaking = progress("ct-run", State::streaming, Out::panel);
    remaking.review = review(1, 1, CaptureTextProgressParams::Review::Pending::regenerate);
    // Draft items pass the same filter as final ones: the run has five paragraphs, so the step on
    // p8 is dropped.
    remaking.draft = CaptureTextProgressParams::Draft{"draft text", CaptureTextResult{"dl", {item(Tool::step, "p1"), item(Tool::step, "p8")}}};
    EXPECT_TRUE(run.apply(remaking, none));
    EXPECT_EQ(run.draft, (CaptureTextRun::Draft{"draft text", "dl", {item(Tool::step, "p1")}}));
    // The message still carries its draft, but without a pending change the stored one must go.
    remaking.review->pending.reset();
    EXPECT_TRUE(run.apply(remaking, none));
    EXPECT_FALSE(run.draft);
}

TEST(CaptureTextRunProgress, MarksAreExtendedOrDrawnAfresh) {
    CaptureTextRun run = makeRun(Out::annotate);
    const auto a = item(Tool::step, "p1", "a");
    const auto b = item(Tool::step, "p2", "b");
    const auto c = item(Tool::step, "p3", "c");
    // Same paragraph as a but different content, so the two compare as different items.
    const auto a2 = item(Tool::step, "p1", "a'");
    ASSERT_TRUE(run.apply(progress("ct-run", State::streaming, Out::annotate, std::vector{a, b}), AnnotationDocument{}, {}, sequence(200)));
    EXPECT_TRUE(run.superseded.empty());
    EXPECT_EQ(run.unapplied(), (std::vector<std::size_t>{0, 1}));
    run.landed({{0, {idOf(1)}}, {1, {idOf(2)}}});
    const AnnotationDocument drawn({mark(idOf(1)), mark(idOf(2))});

    // The drawn items a and b are an unchanged start of the new list and their marks still stand,
    // so both are kept and only index 2 remains to be drawn.
    ASSERT_TRUE(run.apply(progress("ct-run", State::streaming, Out::annotate, std::vector{a, b, c}), drawn, {}, sequence(200)));
    EXPECT_TRUE(run.superseded.empty());
    EXPECT_EQ(run.unapplied(), (std::vector<std::size_t>{2}));
    run.landed({{2, {idOf(3)}}});
    const AnnotationDocument all({mark(idOf(1)), mark(idOf(2)), mark(idOf(3))});

    // A change in the first item replaces the whole drawing. Marks 2 and 3 are superseded too
    // although b and c are the same, and a new burst begins.
    ASSERT_TRUE(run.apply(progress("ct-run", State::done, Out::annotate, std::vector{a2, b, c}), all, {}, sequence(200)));
    EXPECT_EQ(run.superseded, (std::set{idOf(1), idOf(2), idOf(3)}));
    EXPECT_TRUE(run.applied.empty());
    EXPECT_EQ(run.burst, idOf(200));
    EXPECT_TRUE(run.needsLanding());
}

TEST(CaptureTextRunProgress, NewVersionWithADeletedMarkIsDrawnAfresh) {
    CaptureTextRun run = makeRun(Out::annotate);
    const auto a = item(Tool::step, "p1");
    auto first = progress("ct-run", State::done, Out::annotate, std::vector{a});
    first.review = review(1, 1);
    ASSERT_TRUE(run.apply(first, AnnotationDocument{}));
    run.landed({{0, {idOf(1)}}});
    // The items are identical in both messages. Only the version and the missing mark differ, so
    // item comparison alone could not bring about the fresh drawing.
    auto second = first;
    second.review = review(2, 2);
    ASSERT_TRUE(run.apply(second, AnnotationDocument{}));  // the person deleted the mark
    EXPECT_EQ(run.superseded, (std::set{idOf(1)}));
    EXPECT_EQ(run.shownVersion, 2);
}

TEST(CaptureTextRunProgress, GatedRunsAndVersionHolds) {
    CaptureTextRun run = makeRun(Out::annotate);
    auto msg = progress("ct-run", State::done, Out::annotate, std::vector{item(Tool::step, "p1")});
    msg.awaitsApply = true;
    msg.review = review(1, 1);
    ASSERT_TRUE(run.apply(msg, AnnotationDocument{}));
    // A gated item is offered as a preview and kept out of unapplied, so nothing is drawn before
    // acceptance.
    EXPECT_TRUE(run.unapplied().empty());
    EXPECT_EQ(run.previewed(), (std::vector<std::size_t>{0}));
    run.accept();
    // The same message still asks to wait, but acceptance survives it: the item is now ready to
    // draw. Nothing is superseded because nothing had been drawn.
    ASSERT_TRUE(run.apply(msg, AnnotationDocument{}));
    EXPECT_TRUE(run.superseded.empty());
    EXPECT_EQ(run.unapplied(), (std::vector<std::size_t>{0}));

    // While following version 1, a result of version 2 changes text and review but not items.
    CaptureTextRun held = makeRun(Out::annotate);
    // Set by hand to stand for a run that an undo has taken back to version 1.
    held.following = 1;
    auto v2 = progress("ct-run", State::done, Out::annotate, std::vector{item(Tool::step, "p5")});
    v2.text = "second";
    v2.review = review(2, 2);
    ASSERT_TRUE(held.apply(v2, AnnotationDocument{}));
    EXPECT_TRUE(held.items.empty());
    EXPECT_EQ(held.text, "second");
    EXPECT_EQ(held.review->version, 2);
    // The incoming version now equals the followed one, so the items are taken and the hold ends.
    v2.review = review(1, 2);
    ASSERT_TRUE(held.apply(v2, AnnotationDocument{}));
    EXPECT_EQ(held.items.size(), 1u);
    EXPECT_FALSE(held.following);
}

}  // namespace
}  // namespace qel
