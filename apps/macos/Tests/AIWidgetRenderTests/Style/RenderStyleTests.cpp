// The accent per scheme and rendering mode, the foreground and stack-chrome rules, the message view and
// the card metrics.

#include <gtest/gtest.h>

#include "Style/RenderStyle.h"
#include "Support/Golden.h"
#include "View/ViewDump.h"

namespace qel::widgets {
namespace {

using Role = ui::Paint::Role;

// The app's accent counts in full colour only, where it is first adapted to the scheme; in the
// other modes, or without an accent, the platform's own accent is used.
TEST(WidgetAccentColorTest, AppAccentOnlyInFullColourAdaptedToTheScheme) {
    const auto accent = WidgetAccent::fromHex("#FFCC00");
    struct Case {
        const char* name;
        std::optional<WidgetAccent> accent;
        ColorScheme scheme;
        RenderingMode mode;
        Role role;
        // Left empty for platform accent rows, which have no channels of their own to compare.
        std::optional<WidgetAccent> expected;  // rgb only
    };
    const Case cases[] = {
        {"light full colour", accent, ColorScheme::light, RenderingMode::fullColor, Role::rgb, accent->adapted(false)},
        {"dark full colour", accent, ColorScheme::dark, RenderingMode::fullColor, Role::rgb, accent->adapted(true)},
        {"accented ignores the app", accent, ColorScheme::light, RenderingMode::accented, Role::platformAccent, {}},
        {"vibrant ignores the app", accent, ColorScheme::dark, RenderingMode::vibrant, Role::platformAccent, {}},
        {"no accent", std::nullopt, ColorScheme::light, RenderingMode::fullColor, Role::platformAccent, {}},
    };
    for (const Case& c : cases) {
        const ui::Paint p = widgetAccentColor(c.accent, c.scheme, c.mode);
        EXPECT_EQ(p.role, c.role) << c.name;
        EXPECT_EQ(p.opacity, 1) << c.name;
        if (c.expected) {
            EXPECT_EQ(p.red, c.expected->red) << c.name;
            EXPECT_EQ(p.green, c.expected->green) << c.name;
            EXPECT_EQ(p.blue, c.expected->blue) << c.name;
        }
    }
    // Light and dark adapt differently for this yellow: the two colours are not the same.
    EXPECT_NE(widgetAccentColor(accent, ColorScheme::light, RenderingMode::fullColor).red,
              widgetAccentColor(accent, ColorScheme::dark, RenderingMode::fullColor).red);
}

// An absent colour yields no foreground at all rather than a default, so a view keeps what its
// parent set. The accentable flag is on for the accent and off for the warning colour, which shows
// that it follows the colour asked for.
TEST(ForegroundTest, NoColourKeepsTheInheritedOneAndOnlyAccentIsAccentable) {
    const Palette palette = Palette::of({});
    EXPECT_FALSE(palette.foreground(std::nullopt));
    const auto accent = palette.foreground(WidgetColor::accent);
    ASSERT_TRUE(accent);
    EXPECT_EQ(accent->paint.role, Role::platformAccent);
    EXPECT_EQ(accent->accentable, true);
    const auto warning = palette.foreground(WidgetColor::warning);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->paint.role, Role::orange);
    EXPECT_EQ(warning->accentable, false);
}

// Order matters: a fill applied before the padding would cover only the content and leave the
// padded edge bare.
TEST(StackChromeTest, PaddingThenAFillHuggingThePaddedStack) {
    const Palette palette = Palette::of({});
    EXPECT_EQ(ui::dump(stackChrome(ui::Divider{}, std::nullopt, std::nullopt, palette)), "divider\n");
    // Zero is a value, not an absence: it still writes a padding modifier, while nullopt above
    // writes none.
    EXPECT_EQ(ui::dump(stackChrome(ui::Divider{}, 0, std::nullopt, palette)), "divider\n.padding 0 0 0 0\n");
    // Three dumps are joined into one golden, so their order is part of the expected text. Only
    // the first has padding; the other two show a background applied directly to the content.
    test::expectGolden("chrome-padding-and-backgrounds",
                       ui::dump(stackChrome(ui::Divider{}, 8, WidgetBackground::accent, palette)) +
                           ui::dump(stackChrome(ui::Divider{}, std::nullopt, WidgetBackground::containerBackground,
                                                palette)) +
                           ui::dump(stackChrome(ui::Divider{}, std::nullopt, WidgetBackground::primary, palette)));
}

TEST(MessageViewTest, SymbolSpacerOptionalTitleAndMessage) {
    const Palette palette = Palette::of({});
    test::expectGolden("message-with-title", ui::dump(messageView("clock", "Title", "Message", palette)));
    // Covers two fallbacks at once: an unknown symbol name is replaced by the question mark
    // symbol, and a missing title leaves no text behind.
    const std::string untitled = ui::dump(messageView("not.a.symbol", std::nullopt, "Message", palette));
    EXPECT_NE(untitled.find("\"questionmark.square.dashed\""), std::string::npos);
    // The title is the part set in the headline style, so the absence of that word shows that no
    // empty title was written.
    EXPECT_EQ(untitled.find("headline"), std::string::npos);
}

TEST(WidgetCardTest, SizesAndRangesPerFamily) {
    struct Case {
        WidgetFamily family;
        WindowSize size;
        // Each range gives its smallest size, then its largest. The describedTile range is for
        // tiles that also show a description, asked for by passing true to tileRange.
        CardSizeRange pin, tile, describedTile;
    };
    // A description changes nothing for the small family. Medium and large share their tile
    // ranges, growing from at most 364 by 170 to 420 by 240 with a description, so a large tile
    // stays well below its card height of 382.
    const Case cases[] = {
        {WidgetFamily::systemSmall, {170, 170}, {{170, 170}, {320, 270}}, {{170, 170}, {320, 170}},
         {{170, 170}, {320, 170}}},
        {WidgetFamily::systemMedium, {364, 170}, {{320, 170}, {480, 270}}, {{320, 170}, {364, 170}},
         {{320, 170}, {420, 240}}},
        {WidgetFamily::systemLarge, {364, 382}, {{320, 270}, {480, 440}}, {{320, 170}, {364, 170}},
         {{320, 170}, {420, 240}}},
    };
    for (const Case& c : cases) {
        const auto name = rawValue(c.family);
        EXPECT_EQ(WidgetCard::size(c.family), c.size) << name;
        EXPECT_EQ(WidgetCard::pinRange(c.family), c.pin) << name;
        EXPECT_EQ(WidgetCard::tileRange(c.family, false), c.tile) << name;
        EXPECT_EQ(WidgetCard::tileRange(c.family, true), c.describedTile) << name;
    }
}

// A family gives the card its fixed size. With nullopt there is none: width and height stay unset
// and the maximum sizes are unbounded, so the card stretches to the space it is offered.
TEST(WidgetCardTest, CardFramesPaddedContentOverTwoRoundedFills) {
    const Palette palette = Palette::of({});
    test::expectGolden("card-medium", ui::dump(cardView(WidgetFamily::systemMedium, ui::Divider{}, palette)));
    const std::string stretched = ui::dump(cardView(std::nullopt, ui::Divider{}, palette));
    EXPECT_NE(stretched.find(".frame width=- height=- maxWidth=inf maxHeight=inf align=topLeading"),
              std::string::npos);
}

// The host knows more families than the model. Those without a counterpart give an empty optional
// instead of the nearest size, so callers must handle that case; extra large is among them
// although it is a system family.
TEST(ModelFamilyTest, OnlyTheThreeSystemFamiliesHaveAModelFamily) {
    EXPECT_EQ(modelFamily(HostFamily::systemMedium), WidgetFamily::systemMedium);
    for (HostFamily f : {HostFamily::systemExtraLarge, HostFamily::accessoryCircular,
                         HostFamily::accessoryRectangular, HostFamily::accessoryInline}) {
        EXPECT_FALSE(modelFamily(f));
    }
}

}  // namespace
}  // namespace qel::widgets
