/*
 * Checks how the outcome of giving the front back to the person is judged and put into words. A
 * restoration holds the front's outcome, what became of an app that was hidden before, and whether
 * the person typed. The full sentence combines the gestures' summaries with that outcome and the
 * app names, while the shorter note leaves out the gestures and the window order. Missing names
 * are replaced by general phrases, so the texts stay complete when an app could not be named.
 */
#include "Computer/Foreground/ForegroundRestoration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

using Front = ForegroundRestoration::Front;
using Hidden = ForegroundRestoration::Hidden;
using ForegroundEvidence::Apps;

// Runs through each front with each hidden state and both typing flags, to show that the last two
// do not influence the answer. An app left shown, for example, still counts as put back if the
// front was restored.
TEST(ForegroundRestoration, PutBackDependsOnTheFrontOnly) {
    for (const Front front : allCases<Front>()) {
        const bool expected = front == Front::restored || front == Front::unchanged;
        for (const auto hidden : {std::optional<Hidden>(), std::optional(Hidden::hiddenAgain),
                                  std::optional(Hidden::leftShown)}) {
            for (const bool typed : {false, true}) {
                EXPECT_EQ((ForegroundRestoration{front, hidden, typed}.putBack()), expected) << rawValue(front);
            }
        }
    }
    // Raw values must match the enumerator's full spelling; a near miss gives no value instead of
    // a guess.
    EXPECT_EQ(fromRawValue<Hidden>("hidden"), std::nullopt);
    EXPECT_EQ(fromRawValue<Hidden>("leftShown"), Hidden::leftShown);
}

TEST(ForegroundEvidence, TheDocumentedExample) {
    const std::vector<ForegroundGesture> did{ForegroundGesture::click({1, 1}, 1), ForegroundGesture::text("hello")};
    // The third name, the app in front now, is absent because a restored front mentions only the
    // previous app.
    EXPECT_EQ(ForegroundEvidence::sentence(did, {"Editor", "Mail", std::nullopt}, {Front::restored}, false),
              "Brought Editor to the front to click and type 5 characters, then switched back to Mail.");
}

// Every front × hidden × order: the sentence is the front's opening and outcome, then the hidden
// clause, then the order clause, then the full stop; the note is the front's note and the hidden clause.
TEST(ForegroundEvidence, SentencesAndNotesOverEveryCombination) {
    // The focus gesture has no summary and so adds nothing, not even a comma: three gestures give
    // "press tab and drag".
    const std::vector<ForegroundGesture> did{ForegroundGesture::focus("e"), ForegroundGesture::chord(ComputerKeyName::tab),
                                             ForegroundGesture::drag({0, 0}, {1, 1})};
    struct FrontCase {
        Front front;
        // The unnamed forms lack both optional names at once. Where named and unnamed texts are
        // equal, as for unchanged, the outcome mentions neither of those apps.
        std::string sentenceNamed, sentenceUnnamed;  // previous and now present / absent
        std::string noteNamed, noteUnnamed;
    };
    const FrontCase fronts[] = {
        {Front::restored, "Brought Ed to the front to press tab and drag, then switched back to Mail",
         "Brought Ed to the front to press tab and drag, then put the person's app back",
         "Qel put back the person's front app and window", "Qel put back the person's front app and window"},
        {Front::unchanged, "Used Ed, already in front, to press tab and drag, leaving the person's own window of it in front",
         "Used Ed, already in front, to press tab and drag, leaving the person's own window of it in front",
         "Qel left the person's own window of Ed in front", "Qel left the person's own window of Ed in front"},
        {Front::personSwitched,
         "Brought Ed to the front to press tab and drag, and left Notes in front, since the person switched to it meanwhile",
         "Brought Ed to the front to press tab and drag, and left the app the person switched to in front, since the "
         "person switched to it meanwhile",
         "The person switched to Notes meanwhile, and Qel left it in front",
         "The person switched to another app meanwhile, and Qel left it in front"},
        {Front::appQuit, "Brought Ed to the front to press tab and drag, but Mail quit meanwhile, so Ed stays in front",
         "Brought Ed to the front to press tab and drag, but the person's front app quit meanwhile, so Ed stays in front",
         "Mail quit meanwhile, so Ed stays in front", "The person's front app quit meanwhile, so Ed stays in front"},
        {Front::noneRecorded,
         "Brought Ed to the front to press tab and drag; no other app was in front before, so it stays in front",
         "Brought Ed to the front to press tab and drag; no other app was in front before, so it stays in front",
         "No other app was in front before, so Ed stays in front",
         "No other app was in front before, so Ed stays in front"},
        {Front::notRestored,
         "Brought Ed to the front to press tab and drag, but could not switch back to Mail, so it stays in front",
         "Brought Ed to the front to press tab and drag, but could not switch back to the person's app, so it stays in "
         "front",
         "Qel could not switch back to Mail, so Ed stays in front",
         "Qel could not switch back to the person's app, so Ed stays in front"},
    };
    struct HiddenCase {
        std::optional<Hidden> hidden;
        std::string clause;
    };
    // Each clause brings its own leading semicolon, so it can be appended to any outcome, and the
    // empty one leaves the text unchanged.
    const HiddenCase hiddens[] = {
        {std::nullopt, ""},
        {Hidden::hiddenAgain, "; Ed was hidden and is hidden again"},
        {Hidden::leftShown, "; Ed was hidden and could not be hidden again"},
    };
    const Apps named{"Ed", "Mail", "Notes"};
    // The target's own name is still given here; only the previous app and the one in front now
    // can be missing.
    const Apps unnamed{"Ed", std::nullopt, std::nullopt};
    // A new front value makes this stop the test until its texts are added to the table. It
    // compares counts only, so a duplicated row would not be noticed.
    ASSERT_EQ(std::size(fronts), allCases<Front>().size());
    for (const FrontCase& f : fronts) {
        for (const HiddenCase& h : hiddens) {
            for (const bool order : {false, true}) {
                for (const bool typed : {false, true}) {  // never enters the texts
                    const ForegroundRestoration r{f.front, h.hidden, typed};
                    // The order clause follows the hidden clause. With both, the sentence ends ";
                    // Ed was hidden and is hidden again; the step's window is now Ed's front
                    // window."
                    const std::string orderClause = order ? "; the step's window is now Ed's front window" : "";
                    // Names the front and the clauses on failure, since the same expectations run
                    // for every combination.
                    SCOPED_TRACE(std::string(rawValue(f.front)) + h.clause + orderClause);
                    EXPECT_EQ(ForegroundEvidence::sentence(did, named, r, order),
                              f.sentenceNamed + h.clause + orderClause + ".");
                    EXPECT_EQ(ForegroundEvidence::sentence(did, unnamed, r, order),
                              f.sentenceUnnamed + h.clause + orderClause + ".");
                    // The note takes no order argument, so its expected text is the same in both
                    // passes of the order loop.
                    EXPECT_EQ(ForegroundEvidence::restoreNote(r, named), f.noteNamed + h.clause + ".");
                    EXPECT_EQ(ForegroundEvidence::restoreNote(r, unnamed), f.noteUnnamed + h.clause + ".");
                }
            }
        }
    }
}

TEST(ForegroundEvidence, EdgesOfTheActionsText) {
    const Apps apps{"Ed", "Mail", "Notes"};
    // Only focuses: nothing between "to " and the outcome.
    const std::vector<ForegroundGesture> focuses{ForegroundGesture::focus("a"), ForegroundGesture::focus("b")};
    EXPECT_EQ(ForegroundEvidence::sentence(focuses, apps, {Front::restored}, false),
              "Brought Ed to the front to , then switched back to Mail.");
    // An empty list of gestures is accepted and gives the same empty action text as a list of
    // focuses, here with the opening for an app that was already in front.
    EXPECT_EQ(ForegroundEvidence::sentence({}, apps, {Front::unchanged}, false),
              "Used Ed, already in front, to , leaving the person's own window of it in front.");
    // personSwitched names the application in front now, never the previous one.
    EXPECT_EQ(ForegroundEvidence::restoreNote({Front::personSwitched}, {"Ed", "Mail", std::nullopt}),
              "The person switched to another app meanwhile, and Qel left it in front.");
    // appQuit and notRestored name the previous one, never the one in front now.
    EXPECT_EQ(ForegroundEvidence::restoreNote({Front::appQuit}, {"Ed", std::nullopt, "Notes"}),
              "The person's front app quit meanwhile, so Ed stays in front.");
}

}  // namespace
}  // namespace qel
