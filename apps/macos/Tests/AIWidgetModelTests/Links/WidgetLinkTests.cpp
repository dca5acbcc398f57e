#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Handoff/FinderHandoff.h"
#include "Links/WidgetLink.h"

namespace qel {
namespace {

constexpr const char* kApp = "app-0123456789";

TEST(WidgetLinkTest, BuildsAppLinksOnlyFromValidIdsAndRoutes) {
    struct Case {
        const char* name;
        std::string appId;
        std::optional<std::string> route;
        std::optional<std::string> expected;
    };
    // A valid id is app- and ten lower-case letters or digits. A route starts with a slash, holds
    // no white space, and is at most 512 bytes with the slash counted, so a slash and 511 letters
    // pass while one letter more fails. No route and the root route give different links.
    const Case cases[] = {
        {"no route", kApp, std::nullopt, "qel://apps/app-0123456789"},
        {"the root route", kApp, "/", "qel://apps/app-0123456789?route=/"},
        {"13 characters", "app-012345678", std::nullopt, std::nullopt},
        {"15 characters", "app-01234567890", std::nullopt, std::nullopt},
        {"upper case", "app-012345678A", std::nullopt, std::nullopt},
        {"no prefix", "xyz-0123456789", std::nullopt, std::nullopt},
        {"a route without a slash", kApp, "inbox", std::nullopt},
        {"a route with a space", kApp, "/a b", std::nullopt},
        {"a route with a tab", kApp, "/a\tb", std::nullopt},
        {"a route with a newline", kApp, "/a\n", std::nullopt},
        {"a route with a no-break space", kApp, "/a\u00a0b", std::nullopt},
        {"513 bytes", kApp, "/" + std::string(512, 'a'), std::nullopt},
        {"512 bytes", kApp, "/" + std::string(511, 'a'), "qel://apps/app-0123456789?route=/" + std::string(511, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(WidgetLink::url("qel", c.appId, c.route), c.expected) << c.name;
    EXPECT_EQ(WidgetLink::panelURL("qel"), std::optional<std::string>("qel://panel"));
    EXPECT_FALSE(WidgetLink::url("not a scheme", kApp, std::nullopt)) << "a scheme that forms no URL";
}

TEST(WidgetLinkTest, RoutesSurviveBuildingAndParsing) {
    // These routes hold characters with a meaning of their own in a URL. For example /%41 has to
    // come back as /%41 and not as /A, so the builder must escape the percent sign, and the plus
    // in /a+b must not turn into a space.
    for (const std::string route : {"/", "/a&b=c?d", "/100%", "/#top", "/caf\u00e9/\u65e5\u672c", "/a+b", "/%41"}) {
        auto link = WidgetLink::url("qel", kApp, route);
        ASSERT_TRUE(link) << route;
        EXPECT_EQ(WidgetLink::parse(*link, "qel"), WidgetLink::Target::app(kApp, route)) << *link;
    }
    auto bare = WidgetLink::url("qel", kApp, std::nullopt);
    // A link without a query parses to a target without a route, which is distinct from the root
    // route.
    EXPECT_EQ(WidgetLink::parse(*bare, "qel"), WidgetLink::Target::app(kApp, std::nullopt));
}

TEST(WidgetLinkTest, ParsesOnlyTheTwoLinkForms) {
    using Target = WidgetLink::Target;
    struct Case {
        const char* url;
        std::optional<Target> expected;
    };
    // The scheme matches in either case, but the host does not. An escaped id is refused even
    // where decoding would make it valid: %30 is the digit 0. The route is checked after decoding,
    // so %2Fa%20b fails for the space in it. A user, port, fragment, repeated or unknown query
    // item also rejects the link.
    const Case cases[] = {
        {"QEL://apps/app-0123456789", Target::app(kApp, std::nullopt)},
        {"qel://panel", Target::panel()},
        {"qel://panel/", Target::panel()},
        {"qel://panel?", std::nullopt},
        {"qel://panel?a=b", std::nullopt},
        {"qel://panel/more", std::nullopt},
        {"qel://panel#f", std::nullopt},
        {"qel://u@panel", std::nullopt},
        {"qel://panel:1", std::nullopt},
        {"other://panel", std::nullopt},
        {"qel://APPS/app-0123456789", std::nullopt},
        {"qel://apps/app-0123456789/more", std::nullopt},
        {"qel://apps", std::nullopt},
        {"qel://apps/", std::nullopt},
        {"qel://apps/app-%30123456789", std::nullopt},
        {"qel://apps/app-0123456789?route=/a&route=/b", std::nullopt},
        {"qel://apps/app-0123456789?path=/a", std::nullopt},
        {"qel://apps/app-0123456789?route", std::nullopt},
        {"qel://apps/app-0123456789?route=a", std::nullopt},
        {"qel://apps/app-0123456789?route=%2Fa%20b", std::nullopt},
        {"qel://apps/app-0123456789#x", std::nullopt},
        {"qel://x@apps/app-0123456789", std::nullopt},
        {"qel://apps:80/app-0123456789", std::nullopt},
        {"not a url at all", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WidgetLink::parse(c.url, "qel"), c.expected) << c.url;
    // Only the scheme of the link is lower-cased, so callers must pass the expected one in lower
    // case or nothing will match.
    EXPECT_FALSE(WidgetLink::parse("qel://panel", "QEL")) << "the expected scheme is not lower-cased";
}

TEST(WidgetSelectionTest, ReadsAppAndWidgetIds) {
    struct Case {
        std::string id;
        bool valid;
    };
    // The widget id after the slash is at most 32 characters, in lower case, and may not start
    // with a digit. Exactly one slash is allowed, and the app id has to be valid as well.
    const Case cases[] = {
        {"app-0123456789/weather", true},
        {"app-0123456789/" + std::string(32, 'w'), true},
        {"app-0123456789/" + std::string(33, 'w'), false},
        {"app-0123456789/Weather", false},
        {"app-0123456789/9lives", false},
        {"app-0123456789/", false},
        {"app-0123456789/a/b", false},
        {"app-0123456789", false},
        {"app-01234567/weather", false},
    };
    for (const Case& c : cases) {
        auto selection = WidgetSelection::fromId(c.id);
        EXPECT_EQ(selection.has_value(), c.valid) << c.id;
        if (selection) {
            // An accepted id has to be rebuilt unchanged, so that a stored selection still finds
            // its widget.
            EXPECT_EQ(selection->id(), c.id);
        }
    }
}

TEST(WidgetStandInTest, BrandedTreeSizesItsSymbolByFamily) {
    // The long name shows that the text is passed on whole: its length is limited only by the
    // lineLimit in the tree.
    const std::string longName(600, 'n');
    const WidgetNode small = WidgetStandIn::branded(longName, "Forecast", WidgetFamily::systemSmall);
    EXPECT_EQ(json::encode(small),
              R"({"type":"vstack","alignment":"leading","children":[{"type":"symbol","name":"app.fill","size":28,"color":"accent"},)"
              R"({"type":"spacer","minLength":0},{"type":"text","text":")" +
                  longName +
                  R"(","style":"headline","lineLimit":1},{"type":"text","text":"Forecast","style":"footnote","color":"secondary","lineLimit":2}],"spacing":2})");
    for (auto family : {WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
        const auto tree = WidgetStandIn::branded("A", "B", family);
        // The symbol has to be the first child of a vstack, since std::get throws on any other
        // kind of node.
        const auto& symbol = std::get<WidgetNode::Symbol>(std::get<WidgetNode::Vstack>(tree.value).children.at(0).value);
        EXPECT_EQ(symbol.size, std::optional<double>(34));
    }
}

TEST(FinderHandoffTest, LinkPasteboardAndTheReceivingTest) {
    EXPECT_EQ(FinderHandoff::url("qel"), std::optional<std::string>("qel://finder"));
    EXPECT_EQ(FinderHandoff::pasteboardName("com.example.qel"), "com.example.qel.finder-items");
    struct Case {
        const char* url;
        bool matches;
    };
    // As with the panel link, one trailing slash is allowed, while an empty query is already too
    // much.
    const Case cases[] = {
        {"qel://finder", true},   {"qel://finder/", true},   {"QEL://finder", true},  {"qel://other", false},
        {"qel://finder/x", false}, {"qel://finder?", false}, {"qel://finder#f", false}, {"qel://u@finder", false},
        {"qel://u:p@finder", false}, {"qel://finder:1", false}, {"x://finder", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FinderHandoff::matches(c.url, "qel"), c.matches) << c.url;
}

}  // namespace
}  // namespace qel
