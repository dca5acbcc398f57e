#include <gtest/gtest.h>

#include "CaptureText/CaptureResultCard.h"
#include "CaptureText/CaptureTextFixtures.h"

namespace qel {
namespace {

using namespace capture_text_testing;
using Card = CaptureResultCard;
using Note = Card::Note;
using NK = Note::Kind;
using Action = Card::Action;
using Hint = Card::Hint;
using BK = Card::Body::Kind;
using MK = Card::Entry::Marker::Kind;
using Tool = CaptureTextItem::Tool;
using Phase = CaptureTextRun::Phase;
using Out = CommandOutputAction;
using Pending = CaptureTextProgressParams::Review::Pending;

CaptureTextRun cardRun(Out output, Phase phase, std::size_t paragraphs = 5) {
    std::vector<CaptureTextParagraph> list;
    for (std::size_t i = 0; i < paragraphs; ++i) list.push_back(paragraph("text " + std::to_string(i + 1), Rect(0, 20.0 * static_cast<double>(i), 100, 10)));
    CaptureTextRun r("ct-x", "cmd", "Command", {CaptureTextScope::Kind::picked, paragraphs}, list, output, std::nullopt, sequence(1000));
    r.phase = phase;
    return r;
}

Annotation stepMark(unsigned id, double x) { return mark(idOf(id), AnnotationShape::Step{{x, 300}, std::nullopt}); }

TEST(CaptureResultCardAnswer, NotesActionsAndBody) {
    const AnnotationDocument none;
    CaptureTextRun run = cardRun(Out::panel, Phase::thinking);
    run.text = "";
    Card card(run, none, true);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::reading}}));
    EXPECT_EQ(card.body.kind, BK::skeleton);
    EXPECT_TRUE(card.busy);
    EXPECT_EQ(card.hints, (std::vector{Hint::stop}));
    EXPECT_EQ(card.actions, (std::vector{Action::open, Action::copy}));
    EXPECT_EQ(card.primary, Action::copy);
    EXPECT_EQ(card.copyText, std::nullopt);
    EXPECT_EQ(card.title, "Command");

    CaptureTextRun insert = cardRun(Out::insertAtCursor, Phase::done);
    insert.text = "answer";
    EXPECT_EQ(Card(insert, none, true).actions, (std::vector{Action::open, Action::copy, Action::insert}));
    EXPECT_EQ(Card(insert, none, true).primary, Action::insert);
    EXPECT_EQ(Card(insert, none, false).primary, Action::copy);
    EXPECT_EQ(Card(insert, none, false).copyText, "answer");

    CaptureTextRun copy = cardRun(Out::copy, Phase::done);
    copy.review = review(3, 3);
    copy.copied = 2;
    EXPECT_EQ(Card(copy, none, false).notes, (std::vector<Note>{{NK::unchanged}}));
    copy.copied = 3;
    EXPECT_EQ(Card(copy, none, false).notes, (std::vector<Note>{{NK::copied}}));
    copy.review.reset();
    copy.copied = 1;
    EXPECT_EQ(Card(copy, none, false).notes, (std::vector<Note>{{NK::copied}}));

    CaptureTextRun stopped = cardRun(Out::panel, Phase::stopped);
    stopped.review = review(1, 1);  // shown as done
    EXPECT_EQ(Card(stopped, none, false).notes, (std::vector<Note>{{NK::unchanged}}));
    EXPECT_EQ(Card(stopped, none, false).hints, (std::vector{Hint::close}));
}

TEST(CaptureResultCardAssembly, VersionsNotesDraftAndCoverage) {
    const AnnotationDocument none;
    CaptureTextRun run = cardRun(Out::panel, Phase::done, 40);
    run.scope.count = 50;
    run.review = review(2, 3, Pending::regenerate);
    run.draft = CaptureTextRun::Draft{"", "", {}};
    Card card(run, none, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::making, 4}}));
    ASSERT_TRUE(card.versions);
    EXPECT_TRUE(card.versions->pending);
    EXPECT_EQ(card.versions->pages(), 4);
    EXPECT_EQ(card.draft->kind, BK::skeleton);
    EXPECT_EQ(card.covered, 40u);

    run.review = review(2, 20);
    run.phase = Phase::failed;
    run.draft.reset();
    card = Card(run, none, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::versionFailed}}));
    EXPECT_TRUE(card.versions->full());
    EXPECT_FALSE(card.versions->takesVersion());
    run.scope.count = 40;
    EXPECT_EQ(Card(run, none, false).covered, std::nullopt);
}

TEST(CaptureResultCardReplace, ReplacementRuns) {
    CaptureTextRun run = cardRun(Out::replaceSelection, Phase::done);
    run.items = {item(Tool::replace, "p1", "uno"), item(Tool::replace, "p9", "lost"), item(Tool::replace, "p2", "dos"),
                 item(Tool::replace, "p3", "tres")};
    run.applied = {{0, {idOf(1)}}, {2, {idOf(2)}}, {3, {idOf(3)}}};
    const AnnotationDocument standing({mark(idOf(1)), mark(idOf(2)), mark(idOf(3))});
    Card card(run, standing, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::replaced, 3}}));
    EXPECT_EQ(card.hints, (std::vector{Hint::original, Hint::close}));
    EXPECT_EQ(card.actions, (std::vector{Action::revert, Action::copy, Action::copyScreenshot}));
    EXPECT_EQ(card.primary, Action::copyScreenshot);
    // The unknown paragraph leaves a gap in the ids.
    EXPECT_EQ(card.body.replacements,
              (std::vector<Card::Replacement>{{0, "text 1", "uno"}, {2, "text 2", "dos"}, {3, "text 3", "tres"}}));
    EXPECT_EQ(card.copyText, "uno\n\ndos\n\ntres");

    card = Card(run, AnnotationDocument{}, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::restored}}));
    EXPECT_EQ(card.hints, (std::vector{Hint::close}));
    EXPECT_EQ(card.actions.front(), Action::reapply);

    run.phase = Phase::stopped;
    run.applied.erase(3);
    EXPECT_EQ(Card(run, standing, false).notes, (std::vector<Note>{{NK::stopped}, {NK::replaced, 2}}));
    run.phase = Phase::failed;
    run.text = "error text";
    EXPECT_EQ(Card(run, standing, false).notes, (std::vector<Note>{{NK::failed}}));
    EXPECT_EQ(Card(run, standing, false).body.text, "error text");

    CaptureTextRun streaming = cardRun(Out::replaceSelection, Phase::streaming, 12);
    streaming.items = {item(Tool::replace, "p1", "x")};
    streaming.applied = {{0, {idOf(1)}}};
    EXPECT_EQ(Card(streaming, standing, false).notes, (std::vector<Note>{{NK::replacing, 1, 12}}));

    CaptureTextRun unknown = cardRun(Out::replaceSelection, Phase::done);
    unknown.items = {item(Tool::replace, "p9", "x")};
    EXPECT_EQ(Card(unknown, standing, false).copyText, std::nullopt);
    EXPECT_EQ(Card(unknown, standing, false).body.kind, BK::none);
}

TEST(CaptureResultCardMarks, StepsHighlightsAndRestoring) {
    CaptureTextRun run = cardRun(Out::annotate, Phase::done);
    run.items = {item(Tool::step, "p1", "Open"), item(Tool::step, "p2", "Save"), item(Tool::step, "p3", "Close"),
                 item(Tool::highlight, "p4", " Key "), item(Tool::highlight, "p5", "  ")};
    run.applied = {{0, {idOf(1)}}, {1, {idOf(2)}}, {2, {idOf(3)}}, {3, {idOf(4), idOf(5)}}, {4, {idOf(6)}}};
    AnnotationDocument doc({stepMark(1, 10), stepMark(2, 50), stepMark(3, 90), mark(idOf(4)), mark(idOf(5))});
    doc.stepStartIndex = 4;
    Card card(run, doc, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::steps, 4, 6}, {NK::highlights, 2}}));
    EXPECT_EQ(card.hints, (std::vector{Hint::close}));
    EXPECT_EQ(card.actions, (std::vector{Action::revert, Action::copy, Action::copyScreenshot}));
    EXPECT_EQ(card.body.entries.size(), 4u);  // the blank highlight has no entry
    EXPECT_EQ(card.copyText, "4. Open\n5. Save\n6. Close\n\xE2\x80\xA2 Key");

    // A deleted step is gone, one not drawn yet pending: both numbered by position.
    AnnotationDocument partial({stepMark(1, 10), mark(idOf(4)), mark(idOf(5))});
    run.applied.erase(2);
    const auto entries = Card::entries(run, run.stepNumbers(partial));
    EXPECT_EQ(entries[0].marker, (Card::Entry::Marker{MK::number, 1}));
    EXPECT_EQ(entries[1].marker, (Card::Entry::Marker{MK::gone, 0}));
    EXPECT_EQ(entries[2].marker, (Card::Entry::Marker{MK::pending, 0}));
    EXPECT_EQ(Card::notesText("", entries), "1. Open\n2. Save\n3. Close\n\xE2\x80\xA2 Key");

    EXPECT_EQ(Card(run, AnnotationDocument{}, false).notes, (std::vector<Note>{{NK::restored}}));
    EXPECT_EQ(Card(run, AnnotationDocument{}, false).actions.front(), Action::reapply);

    CaptureTextRun box = cardRun(Out::annotate, Phase::stopped);
    box.items = {atCoords(Tool::box, 0, 0, 9, 9)};
    box.applied = {{0, {idOf(7)}}};
    EXPECT_EQ(Card(box, AnnotationDocument({mark(idOf(7))}), false).notes, (std::vector<Note>{{NK::stopped}, {NK::marked, 1}}));
    CaptureTextRun nothing = cardRun(Out::annotate, Phase::done);
    EXPECT_EQ(Card(nothing, AnnotationDocument{}, false).notes, (std::vector<Note>{{NK::nothing}}));
}

TEST(CaptureResultCardMarks, ThinkingLeadOnlyAndNotesText) {
    CaptureTextRun run = cardRun(Out::insertAfterSelection, Phase::thinking);
    Card card(run, AnnotationDocument{}, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::reading}}));
    EXPECT_EQ(card.body.kind, BK::skeleton);
    EXPECT_EQ(card.copyText, std::nullopt);
    EXPECT_EQ(card.hints, (std::vector{Hint::stop}));
    run.lead = "Here";
    run.items = {item(Tool::replace, "p1")};  // keeps it off the lead-only card
    card = Card(run, AnnotationDocument{}, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::writing}}));
    EXPECT_EQ(card.body.kind, BK::items);

    CaptureTextRun leadOnly = cardRun(Out::annotate, Phase::done);
    leadOnly.lead = "  word  ";
    card = Card(leadOnly, AnnotationDocument{}, false);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::unchanged}}));
    EXPECT_EQ(card.body.kind, BK::answer);
    EXPECT_EQ(card.body.text, "  word  ");
    EXPECT_EQ(card.copyText, "word");
    EXPECT_EQ(card.actions, (std::vector{Action::open, Action::copy}));

    const std::vector<Card::Entry> entries{{0, std::nullopt, {MK::number, 3}, "Open"}, {1, std::nullopt, {MK::highlight, 0}, "Key"}};
    EXPECT_EQ(Card::notesText(" lead ", entries), "lead\n3. Open\n\xE2\x80\xA2 Key");
    EXPECT_EQ(Card::notesText("", {}), std::nullopt);
}

TEST(CaptureResultCardReview, GatedRuns) {
    CaptureTextRun run = cardRun(Out::annotate, Phase::done);
    run.gated = true;
    EXPECT_EQ(Card(run, AnnotationDocument{}, false).notes, (std::vector<Note>{{NK::nothing}}));  // no review yet
    EXPECT_TRUE(Card(run, AnnotationDocument{}, false).actions.empty());
    EXPECT_EQ(Card(run, AnnotationDocument{}, false).primary, std::nullopt);

    run.review = review(1, 2);
    run.items = {item(Tool::step, "p1", "a"), atCoords(Tool::box, 0, 0, 9, 9), item(Tool::step, "p2", "b")};
    const AnnotationDocument twoSteps({stepMark(50, 1), stepMark(51, 2)});
    EXPECT_EQ(Card::previewNumbers(run, twoSteps), (std::map<std::size_t, std::int64_t>{{0, 3}, {2, 4}}));
    Card card(run, twoSteps, false);
    EXPECT_TRUE(card.reviewing);
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::reviewMarks, 1, 2}}));
    EXPECT_EQ(card.hints, (std::vector{Hint::discard}));
    EXPECT_EQ(card.actions, (std::vector{Action::copy, Action::apply}));
    EXPECT_EQ(card.primary, Action::apply);

    run.review = review(1, 2, Pending::adjust);
    card = Card(run, twoSteps, false);
    EXPECT_EQ(card.hints, (std::vector{Hint::stop}));
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::making, 3}}));  // the assembly's note for a pending review

    CaptureTextRun replacing = cardRun(Out::replaceSelection, Phase::done);
    replacing.gated = true;
    replacing.review = review(1, 1);
    card = Card(replacing, AnnotationDocument{}, false);
    EXPECT_EQ(card.body.kind, BK::replacements);
    EXPECT_TRUE(card.body.replacements.empty());
    EXPECT_EQ(card.actions, (std::vector{Action::apply}));
    EXPECT_EQ(card.notes, (std::vector<Note>{{NK::review, 1, 1}}));
}

TEST(CaptureResultCardDraft, DraftBodiesByDestination) {
    CaptureTextRun marks = cardRun(Out::annotate, Phase::streaming);
    EXPECT_EQ(Card::draftBody({"", "", {item(Tool::replace, "p1")}}, marks).kind, BK::skeleton);
    const Card::Body leadOnly = Card::draftBody({"", "lead", {}}, marks);
    EXPECT_EQ(leadOnly.kind, BK::answer);
    EXPECT_EQ(leadOnly.text, "lead");
    const Card::Body listed = Card::draftBody({"", "l", {item(Tool::step, "p1", ""), item(Tool::box, std::nullopt, " b ")}}, marks);
    EXPECT_EQ(listed.entries, (std::vector<Card::Entry>{{0, "p1", {MK::pending, 0}, ""}, {1, std::nullopt, {MK::box, 0}, "b"}}));
    CaptureTextRun replacing = cardRun(Out::replaceSelection, Phase::streaming);
    EXPECT_EQ(Card::draftBody({"", "", {item(Tool::replace, "p2", "x")}}, replacing).replacements,
              (std::vector<Card::Replacement>{{0, "text 2", "x"}}));
    EXPECT_EQ(Card::draftBody({"draft", "", {}}, cardRun(Out::panel, Phase::streaming)).text, "draft");
}

TEST(CaptureResultCardKeys, NotesAndScopesName) {
    EXPECT_EQ(rawValue(Card::stringKey(NK::reviewMarks)), "captureText.note.reviewMarks");
    EXPECT_EQ(rawValue(Card::stringKey(CaptureTextScope::Kind::screenshot)), "captureText.scope.screenshot");
}

}  // namespace
}  // namespace qel
