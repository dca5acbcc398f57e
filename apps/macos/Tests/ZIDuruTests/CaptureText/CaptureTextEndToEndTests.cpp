// One text capture from recognised boxes to the result card, with every id injected: the layout, the
// picks, the run and its exact "captureText.run" payload, two streamed progress calls as the page sends
// them, the landing cycle on the document, the card and the dock, then a new reading.

#include <gtest/gtest.h>

#include "CaptureText/CaptureResultCard.h"
#include "CaptureText/CaptureTextFixtures.h"
#include "CaptureText/CaptureTextMarks.h"
#include "CaptureText/CaptureTextRuns.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

using namespace capture_text_testing;

constexpr const char* kRunId = "ct-00000000-0000-0000-0000-000000000001";

// The landing cycle the shell runs after every change of a run.
void land(CaptureTextRuns& runs, const std::string& id, AnnotationDocument& document, const CaptureTextMarks::Context& context) {
    const CaptureTextRun* run = runs.run(id);
    ASSERT_NE(run, nullptr);
    if (!run->needsLanding()) return;
    CaptureTextMarks::Drawing drawn = CaptureTextMarks::applying(*run, document, context);
    document = drawn.document;
    runs.update(id, [&](CaptureTextRun& r) { r.landed(drawn.produced); });
}

TEST(CaptureTextEndToEnd, BoxesToResultCard) {
    const UuidSource uuids = sequence(1);

    // Recognised boxes of three separate lines, given out of order.
    const std::vector<ScreenContext::TextBox> boxes{{"Click Save", Rect(20, 80, 100, 14), std::nullopt},
                                                    {"Open the menu", Rect(20, 20, 130, 14), std::nullopt},
                                                    {"Done", Rect(20, 140, 40, 14), std::nullopt}};
    const CaptureTextLayout layout = CaptureTextLayout::fromLines(boxes);
    ASSERT_EQ(layout.count(), 3u);
    EXPECT_EQ(layout[0].text, "Open the menu");
    EXPECT_EQ(layout[2].text, "Done");

    // The person picks the first paragraph, then toggles the last one in.
    const std::set<std::size_t> available{0, 1, 2};
    CaptureTextPicks picks;
    picks.click(0, CaptureTextPicks::Click::only, layout, available);
    picks.click(2, CaptureTextPicks::Click::toggle, layout, available);
    const std::vector<std::size_t> all{0, 1, 2};
    std::vector<CaptureTextParagraph> reading;
    for (std::size_t i : picks.reading(all)) reading.push_back(layout[i]);
    const CaptureTextScope scope = picks.scope(all);
    EXPECT_EQ(scope, (CaptureTextScope{CaptureTextScope::Kind::picked, 2}));

    // The run and its event, exactly as the page receives it.
    const Rect selection(0, 0, 200, 200);
    CaptureTextRuns runs;
    runs.start(CaptureTextRun(CaptureTextRun::mintID(uuids), "steps", "Make steps", scope, reading,
                              CommandOutputAction::insertAfterSelection, selection, uuids));
    ASSERT_EQ(runs.latest()->id, kRunId);
    EXPECT_EQ(runs.latest()->burst, idOf(2));
    const CaptureTextRunEvent event = runs.latest()->event(CaptureTextRunEvent::Surface::capture, "steps", std::nullopt, std::nullopt, {});
    EXPECT_EQ(json::encode(event),
              R"({"runId":"ct-00000000-0000-0000-0000-000000000001","surface":"capture","commandId":"steps","scope":"picked",)"
              R"("paragraphs":[{"id":"p1","text":"Open the menu","bounds":{"x1":100,"y1":100,"x2":750,"y2":170}},)"
              R"({"id":"p2","text":"Done","bounds":{"x1":100,"y1":700,"x2":300,"y2":770}}],"files":[]})");

    // The answer streams in: first one step, then both.
    CaptureTextMarks::Context context;
    context.bounds = selection;
    context.colors = [](const CaptureTextParagraph&) { return CaptureTextColors::fallback(); };
    context.measure = [](const std::string&, double, double) { return Size{10, 10}; };
    context.uuids = sequence(100);
    AnnotationDocument document;

    const auto first = json::decode<CaptureTextProgressParams>(
        R"({"runId":"ct-00000000-0000-0000-0000-000000000001","state":"streaming","output":"insertAfterSelection",)"
        R"("text":"","result":{"lead":"Two steps:","items":[{"tool":"step","paragraph":"p1","text":"Open the menu"}]},)"
        R"("awaitsApply":false})");
    ASSERT_TRUE(runs.apply(first, document, std::nullopt, uuids));
    EXPECT_EQ(CaptureResultCard(*runs.latest(), document, false).notes, (std::vector<CaptureResultCard::Note>{{CaptureResultCard::Note::Kind::writing}}));
    land(runs, kRunId, document, context);
    ASSERT_EQ(document.annotations().size(), 1u);

    const auto second = json::decode<CaptureTextProgressParams>(
        R"({"runId":"ct-00000000-0000-0000-0000-000000000001","state":"done","output":"insertAfterSelection",)"
        R"("text":"Open the menu, then finish.","result":{"lead":"Two steps:","items":[)"
        R"({"tool":"step","paragraph":"p1","text":"Open the menu"},{"tool":"step","paragraph":"p2","text":" Done "},)"
        R"({"tool":"step","paragraph":"p7","text":"nowhere"}]},"awaitsApply":false})");
    ASSERT_TRUE(runs.apply(second, document, std::nullopt, uuids));
    EXPECT_EQ(runs.latest()->items.size(), 2u);  // p7 was never sent
    EXPECT_EQ(runs.latest()->unapplied(), (std::vector<std::size_t>{1}));  // the first step stays as drawn
    land(runs, kRunId, document, context);

    // Two badges beside their lines: 14 points tall lines give the smallest badge (r = 9.5), which
    // does not fit left of x = 20 inside the selection, so it stands after each line.
    ASSERT_EQ(document.annotations().size(), 2u);
    EXPECT_EQ(document.annotations()[0].id, idOf(100));
    EXPECT_EQ(document.annotations()[1].id, idOf(101));
    EXPECT_EQ(document.annotations()[0].shape.as<AnnotationShape::Step>()->center, (Point{163.5, 27}));
    EXPECT_EQ(document.annotations()[1].shape.as<AnnotationShape::Step>()->center, (Point{73.5, 147}));
    EXPECT_FALSE(runs.latest()->needsLanding());

    const CaptureResultCard card(*runs.latest(), document, false);
    using Note = CaptureResultCard::Note;
    EXPECT_EQ(card.notes, (std::vector<Note>{{Note::Kind::steps, 1, 2}}));
    EXPECT_EQ(card.copyText, "Two steps:\n1. Open the menu\n2. Done");
    EXPECT_EQ(card.actions, (std::vector{CaptureResultCard::Action::revert, CaptureResultCard::Action::copy,
                                         CaptureResultCard::Action::copyScreenshot}));
    EXPECT_EQ(card.hints, (std::vector{CaptureResultCard::Hint::close}));
    EXPECT_EQ(card.scope, scope);
    EXPECT_EQ(runs.summary(document), (CaptureTextDockSummary{0, 2, 0, 0, 0, std::nullopt}));

    // Reading all three paragraphs: the known ones keep p1 and p2, the new one is p3.
    runs.update(kRunId, [&](CaptureTextRun& r) {
        ASSERT_TRUE(r.rescope(layout.paragraphs(), {CaptureTextScope::Kind::all, 3}, std::nullopt));
    });
    CaptureTextActionEvent action;
    action.runId = kRunId;
    action.action = CaptureTextActionEvent::Action::again;
    action.reading = runs.latest()->reading({});
    EXPECT_EQ(json::encode(action),
              R"({"runId":"ct-00000000-0000-0000-0000-000000000001","action":"again","reading":{"scope":"all","paragraphs":[)"
              R"({"id":"p1","text":"Open the menu","bounds":{"x1":100,"y1":100,"x2":750,"y2":170}},)"
              R"({"id":"p3","text":"Click Save","bounds":{"x1":100,"y1":400,"x2":600,"y2":470}},)"
              R"({"id":"p2","text":"Done","bounds":{"x1":100,"y1":700,"x2":300,"y2":770}}],"files":[]}})");
}

}  // namespace
}  // namespace qel
