/*
 * Checks how stored widget entries become a timeline, how a widget tree is measured, and whether
 * an app bundle lies in an indexed place. A plan drops entries whose date does not parse, orders
 * the rest by date, keeps the latest one already due with its date moved to now, and then adds
 * everything still to come. Tree queries visit children at every depth, through links as well as
 * stacks. The placement test needs real folders and a symbolic link, so it builds them in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Model/WidgetTimelinePlan.h"
#include "Support/WidgetTree.h"

namespace qel {
namespace {

// The text must be a valid date, as the parsed result is used without a check. Entries with bad
// dates are therefore built from plain strings instead.
time::Instant at(const std::string& text) { return *time::parseDateTime(text); }

WidgetNode label(std::string text) {
    return {WidgetNode::Text{std::move(text), std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
}

WidgetEntry entry(std::string date, std::string view) { return {std::move(date), label(std::move(view)), std::nullopt}; }

// What a plan shows: each entry's view text and its date.
std::vector<std::pair<std::string, std::string>> shown(const std::vector<WidgetPlannedEntry>& plan) {
    std::vector<std::pair<std::string, std::string>> out;
    // The view has to be a text node, or std::get throws. The entries in the table are all made
    // with label, which ensures that.
    for (const auto& e : plan) out.emplace_back(std::get<WidgetNode::Text>(e.view.value).text, time::wireTimestamp(e.date));
    return out;
}

TEST(WidgetTimelinePlanTest, KeepsTheDueEntryRedatedAndEverythingToCome) {
    using Shown = std::vector<std::pair<std::string, std::string>>;
    const std::string now = "2025-01-01T10:30:00Z";
    struct Case {
        const char* name;
        std::vector<WidgetEntry> entries;
        Shown expected;
    };
    // With now at 10:30, entries at 9, 10 and 11 give two: the one from 10, redated to 10:30, and
    // the one from 11 with its own date. An entry dated exactly now counts as due. Among equal
    // past dates the last written is kept, so sorting has to preserve the written order, and equal
    // future dates stay in that order too.
    const Case cases[] = {
        {"past, current and future",
         {entry("2025-01-01T09:00:00Z", "9"), entry("2025-01-01T10:00:00Z", "10"), entry("2025-01-01T11:00:00Z", "11")},
         {{"10", "2025-01-01T10:30:00.000Z"}, {"11", "2025-01-01T11:00:00.000Z"}}},
        {"written in reverse",
         {entry("2025-01-01T11:00:00Z", "11"), entry("2025-01-01T10:00:00Z", "10"), entry("2025-01-01T09:00:00Z", "9")},
         {{"10", "2025-01-01T10:30:00.000Z"}, {"11", "2025-01-01T11:00:00.000Z"}}},
        {"all in the past", {entry("2025-01-01T08:00:00Z", "8"), entry("2025-01-01T09:00:00Z", "9")},
         {{"9", "2025-01-01T10:30:00.000Z"}}},
        {"all in the future", {entry("2025-01-01T12:00:00Z", "12"), entry("2025-01-01T11:00:00Z", "11")},
         {{"11", "2025-01-01T11:00:00.000Z"}, {"12", "2025-01-01T12:00:00.000Z"}}},
        {"exactly now is current", {entry("2025-01-01T10:30:00Z", "now"), entry("2025-01-01T11:00:00Z", "11")},
         {{"now", "2025-01-01T10:30:00.000Z"}, {"11", "2025-01-01T11:00:00.000Z"}}},
        {"equal past dates: the later written wins",
         {entry("2025-01-01T09:00:00Z", "first"), entry("2025-01-01T09:00:00+00:00", "second")},
         {{"second", "2025-01-01T10:30:00.000Z"}}},
        {"equal future dates all remain in order",
         {entry("2025-01-01T11:00:00Z", "a"), entry("2025-01-01T11:00:00Z", "b")},
         {{"a", "2025-01-01T11:00:00.000Z"}, {"b", "2025-01-01T11:00:00.000Z"}}},
        {"unparsable dates dropped", {entry("soon", "x"), entry("2025-01-01T11:00:00Z", "11")},
         {{"11", "2025-01-01T11:00:00.000Z"}}},
        {"nothing parses", {entry("soon", "x"), entry("later", "y")}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(WidgetTimelinePlan::entries(WidgetTimeline{c.entries}, at(now))), c.expected) << c.name;
    }
}

TEST(WidgetTimelinePlanTest, KeepsTheRouteOfTheCurrentEntry) {
    // Only the date of a due entry is replaced. Its route has to survive, or a tap on the widget
    // would lose its destination.
    WidgetTimeline timeline{{WidgetEntry{"2025-01-01T09:00:00Z", label("a"), "/inbox"}}};
    auto plan = WidgetTimelinePlan::entries(timeline, at("2025-01-01T10:00:00Z"));
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].route, std::optional<std::string>("/inbox"));
}

TEST(WidgetTreeQueriesTest, DepthAndImageSourcesWalkTheWholeTree) {
    auto tree = [](const std::string& json) { return json::decode<WidgetNode>(json); };
    struct Case {
        const char* name;
        std::string json;
        std::int64_t depth;
        std::vector<std::string> images;
    };
    // A node without children has depth 1, and each container, a link included, adds one to its
    // deepest child: link, vstack and text make 3. A source used twice is listed twice, since the
    // list is not reduced to distinct names.
    const Case cases[] = {
        {"a text", R"({"type":"text","text":"a"})", 1, {}},
        {"an empty vstack", R"({"type":"vstack","children":[]})", 1, {}},
        {"a link around a vstack of one text",
         R"({"type":"link","route":"/","child":{"type":"vstack","children":[{"type":"text","text":"a"}]}})", 3, {}},
        {"the deepest child counts",
         R"({"type":"hstack","children":[{"type":"divider"},{"type":"zstack","children":[{"type":"spacer"}]}]})", 3, {}},
        {"images in document order with duplicates",
         R"({"type":"vstack","children":[{"type":"image","src":"a.png"},{"type":"link","route":"/","child":{"type":"image","src":"b.png"}},{"type":"image","src":"a.png"}]})",
         3,
         {"a.png", "b.png", "a.png"}},
    };
    for (const Case& c : cases) {
        const WidgetNode node = tree(c.json);
        EXPECT_EQ(node.depth(), c.depth) << c.name;
        EXPECT_EQ(node.imageSources(), c.images) << c.name;
    }
}

TEST(WidgetPlacementTest, IndexedOnlyUnderAnApplicationsFolder) {
    test::WidgetFolder folder;
    const std::string home = folder.root() + "/home";
    std::filesystem::create_directories(home + "/Applications/Tools/Qel.app");
    std::filesystem::create_directories(folder.root() + "/ApplicationsOld/Qel.app");
    // The link itself lies outside any Applications folder and only its target is inside one, so
    // the path counts as indexed only once the link has been resolved.
    std::filesystem::create_directory_symlink(home + "/Applications/Tools", folder.root() + "/link");
    struct Case {
        const char* name;
        std::string bundle;
        bool indexed;
    };
    // Whole path components have to match, so ApplicationsOld does not pass for Applications. Dot
    // segments and a trailing slash make no difference to the answer.
    const Case cases[] = {
        {"directly under /Applications", "/Applications/Qel.app", true},
        {"deeper under /Applications", "/Applications/Utilities/Qel.app/", true},
        {"under the home's Applications", home + "/Applications/Tools/Qel.app", true},
        {"dot segments removed first", home + "/Documents/../Applications/Tools/Qel.app", true},
        {"through a symbolic link", folder.root() + "/link/Qel.app", true},
        {"a folder only starting with Applications", folder.root() + "/ApplicationsOld/Qel.app", false},
        {"elsewhere", "/opt/Qel.app", false},
    };
    // The home folder is passed in, so the test can use its temporary one in place of the real
    // account's.
    for (const Case& c : cases) EXPECT_EQ(WidgetPlacement::isIndexed(c.bundle, home), c.indexed) << c.name;
}

}  // namespace
}  // namespace qel
