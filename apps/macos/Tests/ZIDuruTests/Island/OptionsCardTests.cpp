/*
 * Drives the options card through keys, clicks, hovering and scrolling, and checks its page,
 * selection, option values and the outcome it hands back. A card with one choice opens as a list
 * whose rows run the command directly; with several options it opens as a sheet, from which a
 * choice drills into a page of its values. Keys act on the current page and selection, so the
 * order of calls within a test matters. Responses separate ignored keys from handled ones, and
 * handled does not imply a change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Island/OptionsCard.h"

namespace qel {
namespace {

using Card = OptionsCard;
using K = Card::Key::Kind;
using Row = Card::Row;

// Labels are derived from the keys and values, so a failed comparison shows which of the two was
// used.
CommandOption choice(std::string key, std::string value, std::vector<std::string> values) {
    CommandOption::Choice c{key, "Label " + key, std::move(value), {}};
    for (const std::string& v : values) c.options.push_back({v, "Label " + v});
    return {c};
}
CommandOption toggle(std::string key, bool on) { return {CommandOption::Toggle{key, "Toggle " + key, on}}; }
CommandOption input(std::string key) { return {CommandOption::Input{key, "Input " + key}}; }

std::vector<std::string> numbered(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("v" + std::to_string(i));
    return out;
}

// The second field carries the digit of a number key and is left at 0 for the others.
Card::Key press(K k) { return {k, 0}; }
const Card::Response kHandled = Card::Response::handled();
const Card::Response kIgnored = Card::Response::ignored();

Card::Response run(const CommandArguments& a) { return {Card::Outcome{Card::Outcome::Run{a}}}; }
CommandArguments withChoice(std::string key, std::string value) {
    CommandArguments a;
    a.choices[key] = value;
    return a;
}
// std::get throws if the option at this index is of another kind, so a wrong index fails the test
// instead of reading a wrong value.
bool isOn(const Card& card, std::size_t i) { return std::get<CommandOption::Toggle>(card.options()[i].value).value; }
std::string valueOf(const Card& card, std::size_t i) { return std::get<CommandOption::Choice>(card.options()[i].value).value; }

TEST(OptionsCard, SingleChoiceList) {
    Card card({choice("k", "b", {"a", "b", "c"})});
    EXPECT_EQ(card.page(), Card::Page{Card::Page::List{}});
    // The list opens on the row of the current value, "b", not on the first row.
    EXPECT_EQ(card.selection(), 1);
    EXPECT_EQ(card.handle(press(K::enter)), run(withChoice("k", "b")));
    // Number keys count from 1, so 3 picks "c". It runs at once and leaves the selection on "b",
    // which is why the run button below still yields "b".
    EXPECT_EQ(card.handle(Card::Key::number(3)), run(withChoice("k", "c")));
    EXPECT_EQ(card.handle(Card::Key::number(0)), kIgnored);
    const Card before = card;
    EXPECT_EQ(card.handle(Card::Key::number(4)), kHandled) << "there is no row 3";
    // A digit beyond the rows is swallowed without changing the card, while 0 is passed on as
    // ignored.
    EXPECT_EQ(card, before);
    EXPECT_EQ(card.handle(press(K::left)), kIgnored);
    EXPECT_EQ(card.handle(press(K::space)), kIgnored);
    EXPECT_EQ(card.handle(press(K::escape)), (Card::Response{Card::Outcome{Card::Outcome::Close{}}}));
    EXPECT_EQ(card.runButton(), (Card::Outcome{Card::Outcome::Run{withChoice("k", "b")}})) << "the selected row, not the last pick";
}

TEST(OptionsCard, DrillFilterAndBack) {
    Card card({toggle("t", false), choice("k", "v0", numbered(10))});
    EXPECT_EQ(card.page(), Card::Page{Card::Page::Sheet{}});
    EXPECT_EQ(card.handle(press(K::down)), kHandled);
    EXPECT_EQ(card.selection(), 1);
    EXPECT_EQ(card.handle(press(K::space)), kHandled);
    EXPECT_EQ(card.page(), (Card::Page{Card::Page::Drill{1}}));
    // Ten values are more than six, so the page offers a filter. Eight rows fit at a time.
    EXPECT_TRUE(card.showsFilter());
    EXPECT_EQ(card.capacity(), 8);
    // A drill page picks a value for the sheet, so there is nothing to run from it.
    EXPECT_EQ(card.runButton(), std::nullopt);
    card.setFilter("zzz");
    EXPECT_EQ(card.rows(), std::vector<Row>{Row{Row::NoMatch{}}});
    card.handle(press(K::down));
    // The no-match row is the single row, so moving down wraps or stays at 0, and enter on it
    // changes nothing.
    EXPECT_EQ(card.selection(), 0);
    EXPECT_EQ(card.handle(press(K::enter)), kHandled);
    EXPECT_EQ(card.handle(press(K::deleteBackward)), kIgnored) << "delete edits the filter";
    // Escape backs out one level at a time: the first press clears the filter, the second returns
    // to the sheet with the drilled option still selected.
    EXPECT_EQ(card.handle(press(K::escape)), kHandled);
    EXPECT_EQ(card.filter(), "");
    EXPECT_EQ(card.page(), (Card::Page{Card::Page::Drill{1}}));
    EXPECT_EQ(card.handle(press(K::escape)), kHandled);
    EXPECT_EQ(card.page(), Card::Page{Card::Page::Sheet{}});
    EXPECT_EQ(card.selection(), 1);
}

TEST(OptionsCard, PickingOnADrillPageReturnsToTheSheet) {
    Card card({toggle("t", false), input("i"), choice("k", "v0", numbered(3))});
    EXPECT_EQ(card.click(2), kHandled);
    EXPECT_EQ(card.page(), (Card::Page{Card::Page::Drill{2}}));
    EXPECT_EQ(card.handle(Card::Key::number(2)), kHandled);
    EXPECT_EQ(valueOf(card, 2), "v1");
    // Picking a value closes the drill page and puts the selection back on the option it belongs
    // to.
    EXPECT_EQ(card.page(), Card::Page{Card::Page::Sheet{}});
    EXPECT_EQ(card.selection(), 2);
    CommandArguments expected = withChoice("k", "v1");
    expected.toggles["t"] = false;
    // The edit outcome carries the current toggles and choices, including the value just picked.
    // The input itself has no entry in it.
    EXPECT_EQ(card.click(1), (Card::Response{Card::Outcome{Card::Outcome::Edit{expected}}})) << "an input asks to edit";
    // On the sheet there is no page to go back to, so the key is left for others.
    EXPECT_EQ(card.handle(press(K::back)), kIgnored);
    card.click(2);
    EXPECT_EQ(card.handle(press(K::back)), kHandled);
    card.click(2);
    EXPECT_EQ(card.handle(press(K::deleteBackward)), kHandled) << "an empty filter: back";
    EXPECT_EQ(card.page(), Card::Page{Card::Page::Sheet{}});
}

TEST(OptionsCard, ChangingSheetOptions) {
    // "gone" is not among the values, so the choice starts without a current position. Left then
    // takes the last value and right the first.
    Card card({toggle("t", false), choice("k", "gone", {"a", "b", "c"})});
    EXPECT_EQ(card.handle(press(K::right)), kHandled);
    EXPECT_TRUE(isOn(card, 0));
    card.handle(press(K::right));
    EXPECT_TRUE(isOn(card, 0)) << "right turns on, it does not flip";
    card.handle(press(K::left));
    EXPECT_FALSE(isOn(card, 0));
    card.handle(press(K::space));
    EXPECT_TRUE(isOn(card, 0));
    card.hover(1);
    card.handle(press(K::left));
    EXPECT_EQ(valueOf(card, 1), "c") << "no current value: left takes the last";
    card.handle(press(K::right));
    EXPECT_EQ(valueOf(card, 1), "a") << "and wraps";
    card.handle(press(K::left));
    EXPECT_EQ(valueOf(card, 1), "c");
    // The extra choice keeps the card a sheet; a single choice would open as a list, where left
    // and right are not used this way.
    Card fresh({choice("x", "gone", {"a"}), choice("k", "gone", {"a", "b", "c"})});
    fresh.hover(1);
    fresh.handle(press(K::right));
    EXPECT_EQ(valueOf(fresh, 1), "a");
}

TEST(OptionsCard, FilterAndLabels) {
    EXPECT_FALSE(Card({toggle("t", true), choice("k", "v0", numbered(6))}).showsFilter());
    Card card({toggle("t", true), choice("k", "v0", numbered(6))});
    card.click(1);
    EXPECT_FALSE(card.showsFilter()) << "six values: no filter";
    Card seven({toggle("t", true), choice("k", "v0", numbered(7))});
    seven.click(1);
    EXPECT_TRUE(seven.showsFilter());

    CommandOption::Choice c{"lang", "Language", "fr", {{"de", "Deutsch"}, {"fr", "Français"}, {"en", "English"}}};
    Card list({CommandOption{c}});
    // Surrounding white space is trimmed before matching, and the accent in the label is folded,
    // so "franc" finds "Français".
    list.setFilter(" \tfranc ");
    EXPECT_EQ(list.rows(), (std::vector<Row>{Row{Row::Value{{"fr", "Français"}, true}}})) << "case and accents ignored";
    list.setFilter("EN");
    EXPECT_EQ(list.rows(), (std::vector<Row>{Row{Row::Value{{"en", "English"}, false}}})) << "the value matches too";
    EXPECT_EQ(OptionsCard::valueLabel(c), "Français");
    c.value = "xx";
    // A value missing from the options has no label, so the raw value is shown.
    EXPECT_EQ(OptionsCard::valueLabel(c), "xx");
    EXPECT_EQ(OptionsCard::label(input("i")), "Input i");
}

TEST(OptionsCard, MovingScrollingAndHovering) {
    Card card({choice("k", "v0", numbered(20))});
    EXPECT_EQ(card.handle(press(K::up)), kHandled);
    EXPECT_EQ(card.selection(), 19) << "up from 0 wraps";
    // Eight of the twenty rows fit, so the largest scroll is 20 - 8 = 12, which is also what
    // reveals row 19.
    EXPECT_EQ(card.scroll(), 12);
    card.handle(press(K::tab));
    EXPECT_EQ(card.selection(), 0);
    EXPECT_EQ(card.scroll(), 0);
    for (int i = 0; i < 15; ++i) card.handle(press(K::down));
    EXPECT_EQ(card.selection(), 15);
    // The scroll moves just far enough to show the selection on the last visible row: 15 - 8 + 1 =
    // 8. The visible range excludes its end, so 8 to 16 covers rows 8 to 15.
    EXPECT_EQ(card.scroll(), 8);
    EXPECT_EQ(card.visible(), (Card::Range{8, 16}));
    card.scrollBy(100);
    EXPECT_EQ(card.scroll(), 12);
    card.scrollBy(-100);
    EXPECT_EQ(card.scroll(), 0);
    card.scrollBy(INT64_MAX);
    // Even the largest step ends at the last full page of rows.
    EXPECT_EQ(card.scroll(), 12);
    card.scrollBy(-100);
    card.hover(19);
    EXPECT_EQ(card.selection(), 19);
    // Scrolling on hover would move the rows under the pointer and select another one, so the
    // selection may lie outside the visible rows.
    EXPECT_EQ(card.scroll(), 0) << "hovering does not reveal";
    card.hover(20);
    EXPECT_EQ(card.selection(), 19);
}

TEST(OptionsCard, RunButtonAndEmptyOptions) {
    Card none({});
    // With no options there is nothing to choose, and the command runs with empty arguments.
    EXPECT_EQ(none.runButton(), (Card::Outcome{Card::Outcome::Run{}}));
    EXPECT_EQ(none.handle(press(K::down)), kHandled);
    EXPECT_EQ(none.handle(press(K::space)), kHandled);
    EXPECT_EQ(none.visible(), (Card::Range{0, 0}));
}

TEST(OptionsCard, RebaseTakesNewDefaultsOfUntouchedOptions) {
    const std::vector<CommandOption> old{toggle("t", false), choice("k", "a", {"a", "b"}), toggle("u", false)};
    Card card({toggle("t", false), choice("k", "a", {"a", "b"}), toggle("u", false), toggle("extra", true)});
    card.handle(press(K::right));  // t on: changed by the user
    const std::vector<CommandOption> next{toggle("t", false), choice("k", "b", {"a", "b", "c"}), toggle("new", true)};
    // Options are matched by key. One that still equals its entry in the old list counts as
    // untouched and is replaced by the new entry; one that differs keeps the user's value. The new
    // list neither adds nor removes options.
    card.rebase(old, next);
    EXPECT_TRUE(isOn(card, 0)) << "the user's change is kept";
    EXPECT_EQ(card.options()[1], next[1]) << "the untouched option takes the new default";
    EXPECT_FALSE(isOn(card, 2)) << "missing from the new list: kept";
    EXPECT_TRUE(isOn(card, 3)) << "missing from the old list: kept";
    EXPECT_EQ(card.options().size(), 4u) << "options only in the new list are not added";
}

TEST(OptionsCard, RebaseOnADrillPageKeepsScrollInsideTheRows) {
    const std::vector<CommandOption> old{toggle("t", false), choice("k", "v0", numbered(20))};
    Card card(old);
    card.click(1);
    for (int i = 0; i < 15; ++i) card.handle(press(K::down));
    ASSERT_EQ(card.scroll(), 8);
    // The open page shrinks from 20 rows to 3. Selection 15 is pulled back to the last row, 2, and
    // scroll 8 to 0, since either would otherwise point past the end when rows are drawn or enter
    // is pressed.
    card.rebase(old, {toggle("t", false), choice("k", "v0", numbered(3))});
    EXPECT_EQ(card.rows().size(), 3u);
    EXPECT_EQ(card.scroll(), 0);
    EXPECT_EQ(card.selection(), 2);
    EXPECT_EQ(card.visible(), (Card::Range{0, 3}));
    EXPECT_EQ(card.handle(press(K::enter)), kHandled);
    EXPECT_EQ(valueOf(card, 1), "v2");
}

}  // namespace
}  // namespace qel
