// The launcher grid: cells past the tiles, the tile cap, links over tiles with a URL, both name
// placements, and the icon's square, radius, symbol and colours per rendering mode.

#include <gtest/gtest.h>

#include "Launcher/WidgetLauncherView.h"
#include "Support/Golden.h"
#include "View/ViewDump.h"

namespace qel::widgets {
namespace {

using Role = ui::Paint::Role;

// Only id, name, symbol and URL are set; a test that needs a description or accent adds it
// afterwards. Names differ by number so that a dump can be searched for one tile.
WidgetLauncherTile tile(int n, std::optional<std::string> url = std::nullopt) {
    WidgetLauncherTile t;
    t.id = "app-" + std::to_string(n);
    t.name = "App " + std::to_string(n);
    t.icon.symbol = "star.fill";
    t.url = std::move(url);
    return t;
}

// The grid is a vertical stack of horizontal ones. std::get and at() throw if that structure or
// the row is missing, so a changed layout fails the test instead of reading the wrong cell.
const ui::HStack& row(const ui::View& grid, std::size_t r) {
    return std::get<ui::HStack>(std::get<ui::VStack>(grid.content).children.at(r).content);
}

// Looks at the content alone, so the frame modifier that cells carry does not hide a clear shape.
bool isClearCell(const ui::View& cell) {
    const auto* shape = std::get_if<ui::Shape>(&cell.content);
    return shape && shape->fill.role == Role::clear;
}

TEST(LauncherGridTest, ThreeTilesInFourByTwoLeaveClearCells) {
    const WidgetLauncherLayout layout(WidgetFamily::systemMedium);
    ASSERT_EQ(layout.columns, 4);
    ASSERT_EQ(layout.rows, 2);
    const ui::View grid = launcherView({tile(0), tile(1), tile(2)}, layout, Palette::of({}));
    for (std::size_t c = 0; c < 4; ++c) {
        // Tiles fill the first row from the left: columns 0 to 2 hold them, column 3 is clear, and
        // so is the whole second row.
        EXPECT_EQ(isClearCell(row(grid, 0).children[c]), c == 3) << c;
        EXPECT_TRUE(isClearCell(row(grid, 1).children[c])) << c;
        // Every cell, tile or clear, takes an equal share.
        const auto& mods = row(grid, 0).children[c].modifiers;
        // back() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(mods.empty());
        // The frame must be the last modifier, the outermost one, for the cell as a whole to
        // stretch.
        const auto& frame = std::get<ui::Frame>(mods.back());
        EXPECT_EQ(frame.maxWidth, ui::kUnbounded);
        EXPECT_EQ(frame.maxHeight, ui::kUnbounded);
    }
}

// Twenty tiles go in and 0 to 15 remain, so the large grid holds sixteen and drops the rest from
// the end.
TEST(LauncherGridTest, KeepsOnlyTheTilesTheGridHolds) {
    const WidgetLauncherLayout layout(WidgetFamily::systemLarge);
    std::vector<WidgetLauncherTile> tiles;
    for (int i = 0; i < 20; ++i) tiles.push_back(tile(i));
    const ui::View grid = launcherView(tiles, layout, Palette::of({}));
    const std::string text = ui::dump(grid);
    // The quotes are part of the search; without them a shorter name could match inside a longer
    // one, as "App 1" does in "App 15".
    EXPECT_NE(text.find("\"App 15\""), std::string::npos);
    EXPECT_EQ(text.find("\"App 16\""), std::string::npos);
}

// One tile has URL, description and accent, the other none of them. Both layouts are dumped into a
// single golden, so the order of the layouts in the loop is part of the expected text.
TEST(LauncherGridTest, TilesWithAndWithoutLinksInBothPlacements) {
    auto described = tile(1, "qel://apps/app-1");
    described.description = "Second line";
    described.accent = WidgetAccent::fromHex("#FFCC00");
    const auto bare = tile(2);
    std::string text;
    for (const WidgetLauncherLayout& layout :
         {WidgetLauncherLayout(WidgetFamily::systemSmall), WidgetLauncherLayout::pinTileMedium}) {
        text += ui::dump(launcherView({described, bare}, layout, Palette::of({})));
    }
    test::expectGolden("launcher-tiles", text);
}

TEST(LauncherIconTest, RadiusAndSymbolSizeScaleWithTheSide) {
    const ui::Icon icon = launcherIcon({std::nullopt, "star.fill"}, std::nullopt, RenderingMode::fullColor,
                                       Palette::of({}));
    // Both sizes are fixed shares of the side: 56 × 0.2237 = 12.5272 for the radius and 56 × 0.46
    // = 25.76 for the symbol.
    EXPECT_NEAR(icon.cornerRadius(56), 12.5272, 1e-12);
    EXPECT_NEAR(icon.symbolSize(56), 25.76, 1e-12);
}

TEST(LauncherIconTest, FillAndSymbolColourPerModeAndAccent) {
    const Palette palette = Palette::of({});
    struct Case {
        const char* name;
        std::optional<WidgetAccent> accent;
        RenderingMode mode;
        Role fill;
        double fillOpacity;
        Role symbol;
    };
    const Case cases[] = {
        {"no accent", std::nullopt, RenderingMode::fullColor, Role::systemGray, 1, Role::white},
        {"dark accent", WidgetAccent::fromHex("#102030"), RenderingMode::fullColor, Role::rgb, 1, Role::white},
        {"light accent", WidgetAccent::fromHex("#FFCC00"), RenderingMode::fullColor, Role::rgb, 1, Role::black},
        {"accented", WidgetAccent::fromHex("#FFCC00"), RenderingMode::accented, Role::primary, 0.85 * 0.2,
         Role::primary},
        {"vibrant", std::nullopt, RenderingMode::vibrant, Role::primary, 0.85 * 0.2, Role::primary},
    };
    for (const Case& c : cases) {
        const ui::Icon icon = launcherIcon({std::nullopt, "star.fill"}, c.accent, c.mode, palette);
        EXPECT_EQ(icon.fill.role, c.fill) << c.name;
        EXPECT_DOUBLE_EQ(icon.fill.opacity, c.fillOpacity) << c.name;
        EXPECT_EQ(icon.symbolPaint.role, c.symbol) << c.name;
        // The accent may be dereferenced here because the rows that expect an rgb fill are rows
        // that have one.
        if (c.fill == Role::rgb) {
            EXPECT_EQ(icon.fill.red, c.accent->red) << c.name;
        }
    }
}

TEST(LauncherIconTest, UnknownSymbolsAndShortBitmaps) {
    const Palette palette = Palette::of({});
    EXPECT_EQ(launcherIcon({std::nullopt, "no.such"}, std::nullopt, RenderingMode::fullColor, palette).symbol,
              "questionmark.square.dashed");
    // Sixteen bytes are exactly 2 by 2 pixels of four bytes. With fifteen the last pixel is
    // incomplete, and the icon gets no image at all, not a partial one.
    LauncherBitmap whole{2, std::vector<unsigned char>(16, 255)};
    LauncherBitmap shortOne{2, std::vector<unsigned char>(15, 255)};
    const auto drawn = launcherIcon({whole, "app.fill"}, std::nullopt, RenderingMode::fullColor, palette);
    ASSERT_TRUE(drawn.image);
    EXPECT_EQ(drawn.image->scale, 2);
    EXPECT_FALSE(launcherIcon({shortOne, "app.fill"}, std::nullopt, RenderingMode::fullColor, palette).image);
}

}  // namespace
}  // namespace qel::widgets
