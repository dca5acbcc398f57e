/*
 * Lays launcher tiles out as a view description: a column of rows whose cells share the space.
 * launcherView drops surplus tiles and asks cell for a view at each grid position. cell gets the
 * drawn tile from tileView, which places the icon built through iconView and launcherIcon, and
 * lays a link over it if the tile has a URL. The functions keep no state; sizes and name placement
 * come from the layout, colours from the palette.
 */
#include "Launcher/WidgetLauncherView.h"

#include <memory>

#include "Style/SymbolCatalog.h"

namespace qel::widgets {

namespace {

using Role = ui::Paint::Role;

inline constexpr double kIconScale = 2;
// Bounds the side before it is squared: 16384 × 16384 × 4 is 2^30 bytes, so the size product in
// launcherIcon cannot overflow.
inline constexpr std::int64_t kMaxIconPixels = 1 << 14;

ui::Frame unboundedFrame() {
    return ui::Frame{std::nullopt, std::nullopt, ui::kUnbounded, ui::kUnbounded, ui::Alignment::center};
}

// Sets no side length itself; tileView wraps the result in a frame that does.
ui::View iconView(const WidgetLauncherTile& tile, const Palette& palette) {
    // The square of the smaller available side, centred in all the space offered.
    return ui::View(launcherIcon(tile.icon, tile.accent, palette.mode, palette))
        .with(unboundedFrame())
        .with(ui::AspectRatio{1});
}

// Beside placement makes a row of icon, name and description; any other placement makes a column
// of icon and optional name. Both leave through the same modifiers, so a tile fills its cell
// either way.
ui::View tileView(const WidgetLauncherTile& tile, const WidgetLauncherLayout& layout, const Palette& palette) {
    const double side = layout.iconSide;
    ui::View stack;
    ui::Accessibility access{false, true, tile.name, std::nullopt};
    if (layout.namePlacement == WidgetLauncherLayout::NamePlacement::beside) {
        ui::VStack texts{WidgetVstackAlignment::leading, 2, {}};
        texts.children.push_back(ui::Text{tile.name, textFont(WidgetTextStyle::headline), 1,
                                          ui::Foreground{palette.platform(Role::primary), false, std::nullopt}});
        if (tile.description) {
            texts.children.push_back(ui::Text{*tile.description, textFont(WidgetTextStyle::subheadline), std::nullopt,
                                              ui::Foreground{palette.platform(Role::secondary), false, std::nullopt}});
        }
        ui::HStack row{WidgetHstackAlignment::center, 14, {}};
        // The side goes in the first pair of frame fields here, as a fixed size, while the column
        // below passes it in the second pair, as an upper limit.
        row.children.push_back(iconView(tile, palette).with(
            ui::Frame{side, side, std::nullopt, std::nullopt, ui::Alignment::center}));
        // The text block stretches across what the icon leaves of the row and keeps to the leading
        // edge.
        row.children.push_back(ui::View(std::move(texts))
                                   .with(ui::Frame{std::nullopt, std::nullopt, ui::kUnbounded, std::nullopt,
                                                   ui::Alignment::leading}));
        stack = std::move(row);
        access.value = tile.description.value_or("");
    } else {
        ui::VStack column{WidgetVstackAlignment::center, 4, {}};
        column.children.push_back(iconView(tile, palette).with(
            ui::Frame{std::nullopt, std::nullopt, side, side, ui::Alignment::center}));
        // With names off the column holds the icon alone; the name still reaches accessibility
        // through the label set above.
        if (layout.showsNames) {
            column.children.push_back(
                ui::View(ui::Text{tile.name, textFont(WidgetTextStyle::subheadline), 1,
                                  ui::Foreground{palette.platform(Role::primary), false, std::nullopt}})
                    .with(ui::Padding::horizontal(3)));
        }
        stack = std::move(column);
    }
    // The frame comes before the content shape, so that the shape covers the whole cell and not
    // just the icon and text.
    return std::move(stack).with(unboundedFrame()).with(ui::ContentShape{}).with(std::move(access));
}

ui::View cell(const std::vector<WidgetLauncherTile>& tiles, std::size_t index, const WidgetLauncherLayout& layout,
              const Palette& palette) {
    // Must come before the tiles[index] access: with 6 tiles in a 4 × 2 grid, indexes 6 and 7
    // return here.
    if (index >= tiles.size()) return ui::Shape{ui::Shape::Kind::rectangle, 0, palette.platform(Role::clear)};
    const WidgetLauncherTile& tile = tiles[index];
    ui::View view = tileView(tile, layout, palette);
    if (!tile.url) return view;
    // The link's content is a clear rectangle: it draws nothing over the tile, and its content
    // shape gives the tap an area.
    ui::View hit = ui::View(ui::Shape{ui::Shape::Kind::rectangle, 0, palette.platform(Role::clear)})
                       .with(ui::ContentShape{});
    ui::View link = ui::View(ui::Link{*tile.url, std::move(hit)})
                        .with(ui::Accessibility{false, false, tile.name, tile.description.value_or("")});
    // The link already carries the name and description, so the tile beneath gets an accessibility
    // modifier without either.
    return std::move(view)
        .with(ui::Accessibility{true, false, std::nullopt, std::nullopt})
        .with(ui::Overlay{std::move(link), ui::Alignment::center});
}

}  // namespace

// Sets the symbol and its paints even when a bitmap is accepted, so a rejected bitmap still leaves
// a complete icon. A 2-pixel bitmap needs exactly 16 bytes. The bytes are copied, so the icon does
// not depend on the tile's lifetime.
ui::Icon launcherIcon(const WidgetLauncherTile::Icon& icon, const std::optional<WidgetAccent>& accent,
                      RenderingMode mode, const Palette& palette) {
    ui::Icon out;
    // A bitmap whose bytes do not cover its square is not drawn.
    if (icon.image && icon.image->pixels > 0 && icon.image->pixels <= kMaxIconPixels &&
        icon.image->rgba.size() == static_cast<std::size_t>(icon.image->pixels * icon.image->pixels * 4)) {
        out.image = ui::Picture{std::string(ui::Picture::rgba), icon.image->pixels, icon.image->pixels, kIconScale,
                                std::make_shared<const std::vector<unsigned char>>(icon.image->rgba)};
    }
    out.symbol = drawableSymbol(icon.symbol);
    // The accent counts only in full colour; other modes use the primary colour for the symbol and
    // a faded primary for the fill.
    if (mode == RenderingMode::fullColor) {
        if (accent) {
            out.fill = ui::Paint{Role::rgb, accent->red, accent->green, accent->blue, 1};
            out.symbolPaint = palette.platform(accent->prefersDarkContent() ? Role::black : Role::white);
        } else {
            out.fill = palette.platform(Role::systemGray);
            out.symbolPaint = palette.platform(Role::white);
        }
    } else {
        out.fill = palette.platform(Role::primary).faded(0.2);
        out.symbolPaint = palette.platform(Role::primary);
    }
    return out;
}

ui::View launcherView(std::vector<WidgetLauncherTile> tiles, const WidgetLauncherLayout& layout,
                      const Palette& palette) {
    // Zero or negative counts become 0 before the cast, since a negative value would turn into a
    // huge size_t.
    const std::size_t columns = layout.columns > 0 ? static_cast<std::size_t>(layout.columns) : 0;
    const std::size_t rows = layout.rows > 0 ? static_cast<std::size_t>(layout.rows) : 0;
    // Only ever shrinks the list: 10 tiles in 4 columns × 2 rows leave the first 8.
    if (tiles.size() > columns * rows) tiles.resize(columns * rows);
    ui::VStack grid{WidgetVstackAlignment::center, 0, {}};
    for (std::size_t r = 0; r < rows; ++r) {
        ui::HStack row{WidgetHstackAlignment::center, 0, {}};
        for (std::size_t c = 0; c < columns; ++c) {
            // Row-major index: row 1, column 2 of 4 columns is tile 6. Clear cells get the same
            // unbounded frame, so a short last row stays aligned with the rows above.
            row.children.push_back(cell(tiles, r * columns + c, layout, palette).with(unboundedFrame()));
        }
        grid.children.push_back(std::move(row));
    }
    return grid;
}

}  // namespace qel::widgets
