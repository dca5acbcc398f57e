/*
 * Checks how selection commands turn their options into launch arguments, using plain values and
 * no window. A catalog is built from received parameters and looked up by command id. An entry of
 * the same type feeds a sheet, which carries the entry's options together with a choice keyed
 * "@output". Picks and flips change the values held in the sheet, and its summary, arguments and
 * launch event are read from those values. The submenu intent and the shimmer timing are separate
 * pieces that receive times and positions as numbers, so no clock or pointer is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Selection/CommandOptionsCatalog.h"
#include "Selection/ToolbarOptionsSheet.h"

namespace qel {
namespace {

using A = CommandOutputAction;

// The label list leaves out insertAtCursor on purpose for these tests: that action has to fall
// back to its raw value. The "%@" in the format is replaced by an action's label, so "Card"
// becomes "Card (saved)".
CommandOutputChoice::Names names() {
    return {"Output",
            {{A::panel, "Panel"}, {A::card, "Card"}, {A::replaceSelection, "Replace"}, {A::insertAfterSelection, "After"},
             {A::annotate, "Annotate"}, {A::copy, "Copy"}},
            "%@ (saved)",
            localization::ShellLanguage::english};
}

// Needs a non-empty vector, since back() on an empty one is undefined. std::get throws if the last
// option is a toggle or an input. The result refers into the vector, so the vector must outlive
// it.
const CommandOption::Choice& lastChoice(const std::vector<CommandOption>& options) {
    return std::get<CommandOption::Choice>(options.back().value);
}

std::vector<std::string> values(const CommandOption::Choice& choice) {
    std::vector<std::string> out;
    for (const auto& item : choice.options) out.push_back(item.value);
    return out;
}

TEST(CommandOptionsCatalog, FirstCommandOfAnIdWins) {
    CommandOptionsSetParams params;
    // Both commands share the id "fix" but differ in name and output, so the lookups below show
    // which one was kept: a catalog that let the later one overwrite would answer "Second" and
    // card.
    params.commands = {{"fix", "First", {}, {A::panel, A::panel, false}}, {"fix", "Second", {}, {A::card, A::card, true}}};
    const CommandOptionsCatalog catalog(params);
    ASSERT_TRUE(catalog.entry("fix"));
    EXPECT_EQ(catalog.entry("fix")->name, "First");
    EXPECT_EQ(catalog.entry("fix")->output.value, A::panel);
    EXPECT_FALSE(catalog.entry("other"));
    EXPECT_FALSE(catalog.contains("other"));
    EXPECT_EQ(CommandOptionsCatalog(CommandOptionsSetParams{}).entries().size(), 0u);
}

TEST(CommandOutputChoice, AdmittedActions) {
    struct Case {
        std::string name;
        CommandOutputOption output;
        bool cursor, screenshotText;
        // Three states: absent leaves the decision to screenshotText, false refuses annotation
        // even with screenshot text, and true allows it without any.
        std::optional<bool> canAnnotate;
        std::vector<std::string> items;
        std::string value;
    };
    // The lists keep one fixed order with copy at the end. The third member of the output admits
    // replaceSelection and insertAfterSelection. A current value of annotate or insertAtCursor is
    // listed even when the other facts do not admit it, but a current replaceSelection is not: the
    // choice then holds a value that is missing from its own list, and readers of the choice must
    // cope with that.
    const Case cases[] = {
        {"no selection, no cursor", {A::card, A::card, false}, false, false, std::nullopt, {"panel", "card", "copy"}, "card"},
        {"annotate kept as the current value", {A::annotate, A::panel, false}, false, false, false,
         {"panel", "card", "annotate", "copy"}, "annotate"},
        {"the value need not be listed", {A::replaceSelection, A::panel, false}, false, false, std::nullopt,
         {"panel", "card", "copy"}, "replaceSelection"},
        {"selection with screenshot text", {A::panel, A::panel, true}, true, true, std::nullopt,
         {"panel", "card", "replaceSelection", "insertAfterSelection", "annotate", "insertAtCursor", "copy"}, "panel"},
        {"annotation refused outright", {A::panel, A::panel, true}, false, true, false,
         {"panel", "card", "replaceSelection", "insertAfterSelection", "copy"}, "panel"},
        {"annotation allowed outright", {A::panel, A::panel, false}, false, false, true, {"panel", "card", "annotate", "copy"},
         "panel"},
        {"cursor as the current value", {A::insertAtCursor, A::panel, false}, false, false, std::nullopt,
         {"panel", "card", "insertAtCursor", "copy"}, "insertAtCursor"},
    };
    for (const auto& c : cases) {
        const auto options = CommandOutputChoice::appending(c.output, {}, names(), c.cursor, c.screenshotText, c.canAnnotate);
        // Has to stop the test on failure, because lastChoice would otherwise read the end of a
        // possibly empty vector.
        ASSERT_EQ(options.size(), 1u) << c.name;
        const auto& choice = lastChoice(options);
        EXPECT_EQ(choice.key, "@output") << c.name;
        EXPECT_EQ(choice.label, "Output") << c.name;
        EXPECT_EQ(values(choice), c.items) << c.name;
        EXPECT_EQ(choice.value, c.value) << c.name;
    }
}

TEST(CommandOutputChoice, LabelsMarkTheSavedActionAndFallBackToTheRawValue) {
    const auto options =
        CommandOutputChoice::appending({A::card, A::card, false}, {}, names(), true, false, std::nullopt);
    const auto& choice = lastChoice(options);
    // With the cursor flag set and no selection actions, the list is panel, card, insertAtCursor,
    // copy. That puts card at index 1 and insertAtCursor at index 2, which the label checks rely
    // on.
    ASSERT_EQ(choice.options.size(), 4u);
    EXPECT_EQ(choice.options[1].label, "Card (saved)");
    EXPECT_EQ(choice.options[2].label, "insertAtCursor");
}

TEST(CommandOutputChoice, AnExistingOutputChoiceStays) {
    const CommandOption existing{CommandOption::Choice{"@output", "Old", "copy", {{"copy", "Copy"}}}};
    const auto options = CommandOutputChoice::appending({A::panel, A::panel, false}, {existing}, names(), false, false, {});
    // An option that already uses the key "@output" is neither replaced nor merged. The new choice
    // goes after it, so two options with the same key exist, and code that reads them in order
    // meets the new one last.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options.front(), existing);
}

TEST(CommandArguments, FromOptionValues) {
    // The options are read in order and a later one overrides an earlier one with the same key:
    // "short" goes from true to false, and the output goes from copy to nothing because "nowhere"
    // names no action. The option lists are empty, so a value is taken without being looked up in
    // its list. The output choice stays out of the choices map, and the input adds nothing to
    // choices or toggles.
    const std::vector<CommandOption> options = {
        CommandOption{CommandOption::Choice{"@output", "Output", "copy", {}}},
        CommandOption{CommandOption::Choice{"tone", "Tone", "warm", {}}},
        CommandOption{CommandOption::Toggle{"short", "Short", true}},
        CommandOption{CommandOption::Toggle{"short", "Short", false}},
        CommandOption{CommandOption::Input{"note", "Note"}},
        CommandOption{CommandOption::Choice{"@output", "Output", "nowhere", {}}},
    };
    const auto args = commandArguments(options);
    EXPECT_EQ(args.output, std::nullopt) << "a later output choice naming no action clears it";
    EXPECT_EQ(args.choices, (std::map<std::string, std::string>{{"tone", "warm"}}));
    EXPECT_EQ(args.toggles, (std::map<std::string, bool>{{"short", false}}));

    // The first option alone does yield copy, which proves that the empty output above comes from
    // the later choice and not from a failure to read the key.
    const auto copy = commandArguments({options[0]});
    EXPECT_EQ(copy.output, A::copy);
}

// The output's third member is false, so a sheet built without a cursor offers no action that
// changes the selection, and its output starts as panel.
CommandOptionsCatalog::Entry entryWith(std::vector<CommandOption> options) {
    return {"fix", "Fix", std::move(options), {A::panel, A::card, false}};
}

TEST(ToolbarOptionsSheet, OnlyTheOutputChoice) {
    const ToolbarOptionsSheet sheet(entryWith({}), names(), false, false);
    // A sheet with no options of its own still holds the output choice, and that one counts as its
    // single choice. The summary stays empty because the output is not part of it.
    ASSERT_TRUE(sheet.singleChoice());
    EXPECT_EQ(sheet.singleChoice()->key, "@output");
    EXPECT_EQ(sheet.summary(), "");
    EXPECT_EQ(sheet.arguments().output, A::panel);
}

TEST(ToolbarOptionsSheet, PicksFlipsAndSummary) {
    ToolbarOptionsSheet sheet(entryWith({
                                  CommandOption{CommandOption::Choice{"tone", "Tone", "warm", {{"warm", "Warm"}, {"cool", "Cool"}}}},
                                  CommandOption{CommandOption::Choice{"length", "Length", "odd", {{"short", "Short"}}}},
                                  CommandOption{CommandOption::Toggle{"emoji", "Emoji", false}},
                                  CommandOption{CommandOption::Input{"note", "Note"}},
                              }),
                              names(), false, false);
    EXPECT_FALSE(sheet.singleChoice());
    // The summary joins the labels of the chosen values. "warm" has the label "Warm", while "odd"
    // is not in its list and appears as it is. The toggle is off and the input has no entry, so
    // neither adds text.
    EXPECT_EQ(sheet.summary(), "Warm \u00B7 odd") << "an unlisted value shows itself";

    const ToolbarOptionsSheet before = sheet;
    // The value comes first and the key second. Both are strings, so swapping them would compile
    // and, as unknown keys are ignored, quietly do nothing.
    sheet.pick("hot", "tone");
    sheet.pick("cool", "nokey");
    EXPECT_EQ(sheet, before) << "unlisted values and unknown keys change nothing";

    sheet.pick("cool", "tone");
    sheet.flip("emoji");
    EXPECT_EQ(sheet.summary(), "Cool \u00B7 odd \u00B7 Emoji");
    EXPECT_EQ(sheet.arguments().choices.at("tone"), "cool");
    EXPECT_TRUE(sheet.arguments().toggles.at("emoji"));
    const auto launch = sheet.launch(ShortcutCommandEvent::Intent::edit);
    EXPECT_EQ(launch.id, sheet.id);
    EXPECT_EQ(launch.arguments, std::optional<CommandArguments>(sheet.arguments()));
    EXPECT_EQ(launch.intent, ShortcutCommandEvent::Intent::edit);
    sheet.flip("emoji");
    sheet.pick("warm", "tone");
    // Undoing both changes gives a sheet equal to the copy taken earlier, so picks and flips may
    // leave no history behind in the compared state.
    EXPECT_EQ(sheet, before);
}

TEST(ToolbarOptionsSubmenuIntent, OpensAtOnceAndHoldsWhileHeading) {
    using Ptr = ToolbarOptionsSubmenuIntent::Pointer;
    using Change = ToolbarOptionsSubmenuIntent::Change;
    const geometry::Rect submenu(100, 0, 50, 100);

    // One object is fed the whole sequence, since each answer depends on the previous point and on
    // the row already open. Reordering or removing an update changes what the later ones should
    // return.
    ToolbarOptionsSubmenuIntent intent;
    EXPECT_EQ(intent.update(Ptr::overRow(0, true), 0, {10, 50}, std::nullopt), (Change{Change::Kind::open, 0}));
    EXPECT_EQ(intent.update(Ptr::overRow(0, true), 0.05, {20, 50}, submenu), std::nullopt) << "the open row";
    // Moving right towards the submenu while crossing another row with a submenu.
    EXPECT_EQ(intent.update(Ptr::overRow(1, true), 0.1, {30, 50}, submenu), std::nullopt);
    EXPECT_EQ(intent.update(Ptr::overRow(1, true), 0.2, {30.5, 50}, submenu), std::nullopt) << "0.1 s since heading";
    // The hold is counted from 0.1, so 0.28 is 0.18 s later and the row under the pointer opens.
    // The half-point moves do not restart it: a restart at 0.2 would leave just 0.08 s, less than
    // the 0.1 s that was still held one step earlier.
    EXPECT_EQ(intent.update(Ptr::overRow(1, true), 0.28, {31, 50}, submenu), (Change{Change::Kind::open, 1}))
        << "0.18 s since heading";
    EXPECT_EQ(intent.update(Ptr::of(Ptr::Kind::away), 0.5, {0, 0}, std::nullopt), std::nullopt);
    EXPECT_EQ(intent.update(Ptr::of(Ptr::Kind::inSubmenu), 0.6, {120, 50}, submenu), std::nullopt);
    // Going from (120, 50) to (10, 10) leads away from the submenu, so there is no hold, and a row
    // without a submenu closes the open one at once. The change carries 0 although row 1 was open,
    // so its number does not tell which row closed.
    EXPECT_EQ(intent.update(Ptr::overRow(2, false), 1.5, {10, 10}, submenu), (Change{Change::Kind::close, 0}));
    EXPECT_FALSE(intent.openRow);
}

TEST(ToolbarOptionsSubmenuIntent, HeadingTest) {
    const geometry::Rect rect(20, 10, 40, 40);
    struct Case {
        std::string name;
        geometry::Point from, to;
        bool expected;
    };
    // The rectangle spans x 20 to 60 and y 10 to 50. The move is extended to the nearer vertical
    // edge and the height there is compared with the span. The level line reaches x 20 at y 0, ten
    // above the top, and still counts; the steep one reaches it at y 120, seventy past the bottom,
    // and does not. A move without a horizontal part, or one ending between the two edges, is not
    // heading anywhere.
    const Case cases[] = {
        {"level line meets the edge within the slack", {0, 0}, {10, 0}, true},
        {"rising line meets the edge at 20", {0, 0}, {10, 10}, true},
        {"moving away", {10, 0}, {0, 0}, false},
        {"steep line passes above", {0, 0}, {10, 60}, false},
        {"vertical move", {10, 0}, {10, 30}, false},
        {"inside the span", {0, 0}, {30, 20}, false},
        {"from the right towards the right edge", {100, 30}, {80, 30}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolbarOptionsSubmenuIntent::heads(c.from, c.to, rect), c.expected) << c.name;
}

TEST(ShimmerSweep, Timing) {
    EXPECT_FALSE(ShimmerSweep::make(10, 10, 3));
    EXPECT_FALSE(ShimmerSweep::make(10, 50, 0));
    EXPECT_FALSE(ShimmerSweep::make(std::nan(""), 50, 3));
    const auto sweep = ShimmerSweep::make(10, 50, 3);
    ASSERT_TRUE(sweep);
    // The band is 12 wide, twice the first member. The sweep runs from 4, which is 10 - 6, to 56,
    // which is 50 + 6, so the band lies fully outside the range at both ends.
    EXPECT_EQ(*sweep, (ShimmerSweep{6, 4, 56}));
    EXPECT_EQ(sweep->bandWidth(), 12);
    // Both results fit a wrap with period 2: -0.5 + 2 is 1.5, and 5 - 4 is 1. Negative input must
    // not give a negative phase.
    EXPECT_EQ(ShimmerSweep::phase(-0.5), 1.5);
    EXPECT_EQ(ShimmerSweep::phase(5), 1);
    // A quarter of 10 characters is 2.5 and shows 3. A total of zero shows the whole text instead
    // of dividing by it.
    EXPECT_EQ(ShimmerSweep::shownCharacters(10, 25, 100), 3);
    EXPECT_EQ(ShimmerSweep::shownCharacters(10, 100, 100), 10);
    EXPECT_EQ(ShimmerSweep::shownCharacters(10, 25, 0), 10);
    // Characters are counted in UTF-16 units: one for the letter and two for the emoji.
    EXPECT_EQ(ShimmerSweep::characters("a\U0001F600"), 3);
}

}  // namespace
}  // namespace qel
