/*
 * Checks how a review draft collects changes before they are sent, and how options turn into
 * chips. A ReviewDraft holds base options, current values, free text and an ordered list of staged
 * items; choosing, toggling and staging edit that list, and adjust() turns the result into what is
 * sent. Rebasing swaps the base while keeping the staged changes that still fit. The chip and
 * block checks then cover how the options and versions of a review are shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Island/ReviewCard.h"

namespace qel {
namespace {

using Item = ReviewDraft::Item;

// Labels are the value with a prefix, so a check can tell a label from the raw value.
CommandOption choiceOption(std::string key, std::string value, std::vector<std::string> values) {
    CommandOption::Choice c{key, "Label " + key, std::move(value), {}};
    for (const std::string& v : values) c.options.push_back({v, "Label " + v});
    return {c};
}
CommandOption toggleOption(std::string key, bool on, std::string label = "Toggle") { return {CommandOption::Toggle{key, label, on}}; }
Item option(std::string k) { return {Item::Option{std::move(k)}}; }
Item adjustment(std::string n) { return {Item::Adjustment{std::move(n)}}; }

TEST(ReviewDraft, Sending) {
    ReviewDraft d({});
    EXPECT_FALSE(d.canSend());
    // adjust() gives no value under the same condition that makes canSend() false, so a caller
    // that skips the check gets nothing to send.
    EXPECT_EQ(d.adjust(), std::nullopt);
    // U+2029, the paragraph separator, counts as white space too, so this text is blank after
    // trimming. The staged adjustment below is then enough to send without text.
    d.text = "  \n\t \u2029";
    EXPECT_FALSE(d.canSend());
    d.toggle("shorter");
    EXPECT_TRUE(d.canSend());
    const auto sent = d.adjust();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text, "");
    EXPECT_EQ(sent->adjustments, std::vector<std::string>{"shorter"});
    EXPECT_EQ(sent->arguments, std::nullopt) << "only adjustments: no arguments";
    EXPECT_TRUE(d.chose("shorter"));
    // Sending did not consume the staged item, so the second toggle still finds it and takes it
    // away.
    d.toggle("shorter");
    EXPECT_FALSE(d.chose("shorter"));
    EXPECT_TRUE(d.items().empty()) << "toggled twice: as before";
}

TEST(ReviewDraft, TextIsTrimmedAndCutByScalarsOnCharacterBoundaries) {
    ReviewDraft d({});
    d.text = "  " + std::string(2500, 'a') + "\n";
    EXPECT_EQ(d.adjust()->text, std::string(2000, 'a'));
    // The limit is 2000 Unicode scalars, but a cut may not split a visible character. The flag is
    // two scalars: 1999 + 2 = 2001 is too long, and keeping half of it would leave a stray symbol,
    // so the whole flag goes. With 1998 letters the sum is exactly 2000 and it stays.
    d.text = std::string(1999, 'b') + "\U0001F1EB\U0001F1F7";
    EXPECT_EQ(d.adjust()->text, std::string(1999, 'b')) << "a flag of two scalars does not fit";
    d.text = std::string(1998, 'c') + "\U0001F1EB\U0001F1F7";
    EXPECT_EQ(d.adjust()->text, d.text) << "exactly 2000 scalars";
}

TEST(ReviewDraft, ChoosingStagesOnlyDifferences) {
    ReviewDraft d({choiceOption("tone", "formal", {"formal", "casual"}), toggleOption("emoji", false)});
    // The value comes first and the key second; both are strings, so swapped arguments would still
    // compile.
    d.choose("casual", "tone");
    EXPECT_EQ(d.items(), std::vector<Item>{option("tone")});
    EXPECT_EQ(d.choice("tone"), "casual");
    EXPECT_TRUE(d.changesOptions());
    d.choose("casual", "tone");
    EXPECT_EQ(d.items(), std::vector<Item>{option("tone")}) << "one item for a key";
    d.choose("formal", "tone");
    EXPECT_TRUE(d.items().empty()) << "back at the base value";
    d.choose("casual", "tone");
    // A value that is not offered puts the key back to its base value instead of keeping the
    // earlier choice, which also removes the staged item.
    d.choose("shouty", "tone");
    EXPECT_EQ(d.choice("tone"), "formal") << "a value the base does not offer";
    EXPECT_TRUE(d.items().empty());
    EXPECT_EQ(d.choice("emoji"), std::nullopt) << "a toggle is not a choice";
}

TEST(ReviewDraft, StagingKeepsTheBaseShape) {
    ReviewDraft d({choiceOption("tone", "formal", {"formal", "casual"}), toggleOption("emoji", false)});
    d.toggle("warmer");
    // Values are matched by key and kind. Of the three given here just the emoji toggle fits: tone
    // is a choice in the base, and extra has no counterpart there.
    d.stage({toggleOption("emoji", true), toggleOption("tone", true), choiceOption("extra", "x", {"x"})});
    EXPECT_EQ(d.values(), (std::vector<CommandOption>{choiceOption("tone", "formal", {"formal", "casual"}), toggleOption("emoji", true)}))
        << "a toggle cannot carry onto a choice; keys the base lacks are dropped";
    // Items stand in the order in which they were staged, with adjustments and options in one
    // list, which is what lets removeLast() find the newest.
    EXPECT_EQ(d.items(), (std::vector<Item>{adjustment("warmer"), option("emoji")}));
    const auto sent = d.adjust();
    ASSERT_TRUE(sent && sent->arguments);
    EXPECT_EQ(sent->arguments->toggles.at("emoji"), true);
    // Once an option has changed, the arguments carry the current value of the unchanged ones too,
    // so tone is sent as formal.
    EXPECT_EQ(sent->arguments->choices.at("tone"), "formal");
}

TEST(ReviewDraft, RemoveLastUndoesOneChange) {
    ReviewDraft d({choiceOption("tone", "formal", {"formal", "casual"}), toggleOption("emoji", false)});
    EXPECT_FALSE(d.removeLast());
    d.choose("casual", "tone");
    // The tone is already staged as casual and keeps its place; emoji is the new difference and
    // goes to the end, which makes it the one that removeLast() undoes.
    d.stage({choiceOption("tone", "casual", {"formal", "casual"}), toggleOption("emoji", true)});
    EXPECT_EQ(d.items(), (std::vector<Item>{option("tone"), option("emoji")}));
    EXPECT_TRUE(d.removeLast());
    EXPECT_EQ(d.choice("tone"), "casual") << "the first change stays";
    EXPECT_EQ(d.values()[1], toggleOption("emoji", false));
    EXPECT_EQ(d.items(), std::vector<Item>{option("tone")});
    d.text = "keep";
    d.clearStaged();
    EXPECT_EQ(d.values(), d.base());
    EXPECT_TRUE(d.items().empty());
    EXPECT_EQ(d.text, "keep");
}

TEST(ReviewDraft, RebaseKeepsWhatIsStillStaged) {
    ReviewDraft gone({choiceOption("tone", "formal", {"formal", "casual"})});
    gone.choose("casual", "tone");
    gone.toggle("shorter");
    // The staged value is checked against the new list of values. As casual is missing there, its
    // item goes and tone falls back to the new base, while the adjustment does not depend on
    // options and survives.
    gone.rebase({choiceOption("tone", "formal", {"formal", "short"})});
    EXPECT_EQ(gone.choice("tone"), "formal") << "casual is no longer offered";
    EXPECT_EQ(gone.items(), std::vector<Item>{adjustment("shorter")});

    ReviewDraft kept({choiceOption("tone", "formal", {"formal", "casual"})});
    kept.choose("casual", "tone");
    kept.rebase({choiceOption("tone", "formal", {"formal", "casual", "short"})});
    EXPECT_EQ(kept.choice("tone"), "casual");
    EXPECT_EQ(kept.items(), std::vector<Item>{option("tone")});
    EXPECT_EQ(kept.base(), (std::vector<CommandOption>{choiceOption("tone", "formal", {"formal", "casual", "short"})}));

    ReviewDraft untouched({toggleOption("emoji", false)});
    // Nothing was staged, so the new value must not be mistaken for a change by the user; the item
    // list stays empty.
    untouched.rebase({toggleOption("emoji", true)});
    EXPECT_EQ(untouched.values(), (std::vector<CommandOption>{toggleOption("emoji", true)})) << "unstaged keys follow the new base";
    EXPECT_TRUE(untouched.items().empty());
}

TEST(ReviewChips, OptionChipsAndSummary) {
    const CommandOption six = choiceOption("k", "v0", {"v0", "v1", "v2", "v3", "v4", "v5"});
    // One choice with six values is spread into a chip per value; seven values, a toggle or a
    // second option lead to a single summary chip instead. Value chips come before adjustments,
    // hence 6 + 1 = 7 in the row.
    const ReviewOptionChips chips = ReviewOptionChips::of({six});
    ASSERT_TRUE(std::holds_alternative<ReviewOptionChips::Values>(chips.value));
    const std::vector<ReviewChip> row = ReviewChip::row(chips, {"shorter"});
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], (ReviewChip{ReviewChip::Value{"k", {"v0", "Label v0"}}}));
    EXPECT_EQ(row[6], (ReviewChip{ReviewChip::Adjustment{"shorter"}}));
    EXPECT_EQ(ReviewOptionChips::of({choiceOption("k", "v0", {"1", "2", "3", "4", "5", "6", "7"})}),
              ReviewOptionChips{ReviewOptionChips::Summary{}});
    EXPECT_EQ(ReviewOptionChips::of({toggleOption("t", true)}), ReviewOptionChips{ReviewOptionChips::Summary{}});
    EXPECT_EQ(ReviewOptionChips::of({six, toggleOption("t", true)}), ReviewOptionChips{ReviewOptionChips::Summary{}});
    EXPECT_EQ(ReviewOptionChips::of({}), ReviewOptionChips{ReviewOptionChips::None{}});
    EXPECT_EQ(ReviewChip::row({ReviewOptionChips::None{}}, {"a"}), std::vector<ReviewChip>{{ReviewChip::Adjustment{"a"}}});
    EXPECT_EQ(ReviewChip::row({ReviewOptionChips::Summary{}}, {}), std::vector<ReviewChip>{{ReviewChip::Summary{}}});

    // The summary joins the label of each switched-on toggle and the trimmed label of each chosen
    // value. Switched-off toggles, inputs and choices whose value is not among their options add
    // nothing, and if nothing is left there is no summary at all.
    CommandOption::Choice length{"len", "Length", "s", {{"l", "Long"}, {"s", " Short\n"}}};
    EXPECT_EQ(ReviewOptionChips::summary({toggleOption("e", true, "Emoji"), {length}}), "Emoji · Short");
    CommandOption::Choice blank{"b", "B", "raw", {{"raw", "  "}}};
    EXPECT_EQ(ReviewOptionChips::summary({toggleOption("e", false, "Emoji"), {blank}}), "raw") << "a blank label gives the value";
    CommandOption::Choice missing{"m", "M", "zz", {{"a", "A"}}};
    EXPECT_EQ(ReviewOptionChips::summary({toggleOption("e", false), {missing}, {CommandOption::Input{"i", "In"}}}), std::nullopt);
    EXPECT_EQ(ReviewOptionChips::summary({toggleOption("e", true, " Spaced ")}), " Spaced ") << "a toggle's label is not trimmed";
}

TEST(ReviewBlock, PagerAndVersions) {
    using R = ReviewBlock::Review;
    R r;
    r.version = 3;
    r.count = 3;
    EXPECT_TRUE(ReviewBlock::takesVersion(r));
    EXPECT_EQ(ReviewBlock::pages(r), 3);
    EXPECT_FALSE(ReviewBlock::showsPending(r));
    r.pending = R::Pending::adjust;
    EXPECT_FALSE(ReviewBlock::takesVersion(r));
    // The pending version counts as one more page: 3 + 1 = 4. It is shown once the reader is on
    // that page, so version 3 still shows a finished one and version 4 shows the pending one.
    EXPECT_EQ(ReviewBlock::pages(r), 4);
    EXPECT_FALSE(ReviewBlock::showsPending(r));
    r.version = 4;
    EXPECT_TRUE(ReviewBlock::showsPending(r));
    // Cleared first, so that the refusal checked below does not come from a pending version.
    r.pending.reset();
    r.count = 20;
    EXPECT_FALSE(ReviewBlock::takesVersion(r));
    r.options = {toggleOption("t", true)};
    r.adjustments = {"a"};
    EXPECT_EQ(ReviewBlock::chipRow(r), (std::vector<ReviewChip>{{ReviewChip::Summary{}}, {ReviewChip::Adjustment{"a"}}}));
    // The height is rounded up, so that content is not cut by a fraction, and then limited to 400.
    EXPECT_EQ(IslandMetrics::reviewCardHeight(120.2), 121);
    EXPECT_EQ(IslandMetrics::reviewCardHeight(399.2), 400);
    EXPECT_EQ(IslandMetrics::reviewCardHeight(812), 400);
}

}  // namespace
}  // namespace qel
