// Launcher icons drawn from SVG bytes: aspect-fit placement, the refusals, and that an icon naming an
// outside file or URL draws nothing of it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LauncherIconRasterizer.h"

namespace {

using qel::widgets::LauncherBitmap;
using qel::widgets::LauncherIconRasterizer;
namespace fs = std::filesystem;

// Draws SVG strings into square RGBA bitmaps and reads single pixels back to see where the icon
// landed and what was refused. Placement is first checked as plain arithmetic, then through drawn
// pixels on both sides of an expected edge. The outside reference test writes red files to a
// temporary folder and uses transparency as its evidence, so it ends with a control drawing that
// must not be blank. PNG encoding is checked for its size rule and also supplies the red picture
// for that test.
struct Pixel {
    int r, g, b, a;
};

// Rows are stored top to bottom with four bytes per pixel. In a 112 pixel bitmap, (56, 28) starts
// at (28 * 112 + 56) * 4 = 12768. Both coordinates must lie from 0 to pixels - 1, as nothing here
// checks them.
Pixel at(const LauncherBitmap& bitmap, std::int64_t x, std::int64_t y) {
    const unsigned char* p = &bitmap.rgba[static_cast<std::size_t>((y * bitmap.pixels + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}

// Looks at the alpha byte alone, at offsets 3, 7, 11 and so on, so a colour left under zero alpha
// still counts as blank. An empty buffer is blank too.
bool blank(const LauncherBitmap& bitmap) {
    for (std::size_t i = 3; i < bitmap.rgba.size(); i += 4) {
        if (bitmap.rgba[i] != 0) return false;
    }
    return true;
}

TEST(LauncherIconPlacement, FitsAndCentresTheLongerSide) {
    struct Case {
        double width, height;
        std::int64_t pixels;
        double x, y, w, h;
    };
    // The scale is the pixel count divided by the longer side, and the shorter side is centred.
    // For 200 by 100 in 112 the scale is 0.56, giving 112 by 56 with (112 - 56) / 2 = 28 above.
    // The 24 by 24 case shows small icons being enlarged, and the last one shows that offsets may
    // be fractional.
    const Case cases[] = {
        {200, 100, 112, 0, 28, 112, 56},
        {100, 200, 112, 28, 0, 56, 112},
        {24, 24, 84, 0, 0, 84, 84},
        {10, 1000, 100, 49.5, 0, 1, 100},
    };
    for (const Case& c : cases) {
        const auto p = LauncherIconRasterizer::placement(c.width, c.height, c.pixels);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.width << "x" << c.height;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.width << "x" << c.height;
        EXPECT_NEAR(p.width, c.w, 1e-9) << c.width << "x" << c.height;
        EXPECT_NEAR(p.height, c.h, 1e-9) << c.width << "x" << c.height;
    }
}

TEST(LauncherIconRasterizer, DrawsAWideIconCentredInTheSquare) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                            R"(<rect width="200" height="100" fill="#ff0000"/></svg>)";
    const auto bitmap = LauncherIconRasterizer::image(svg, 112);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->pixels, 112);
    ASSERT_EQ(bitmap->rgba.size(), 112u * 112u * 4u);
    // The icon fills rows 28 to 83, so rows 27 and 84 are the nearest ones that must stay
    // transparent. The checks below take pixels just inside, including the first and last column.
    EXPECT_EQ(at(*bitmap, 56, 27).a, 0);
    EXPECT_EQ(at(*bitmap, 56, 84).a, 0);
    const Pixel inside = at(*bitmap, 56, 28);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(at(*bitmap, 0, 83).a, 255);
    EXPECT_EQ(at(*bitmap, 111, 56).a, 255);
}

TEST(LauncherIconRasterizer, TakesTheViewBoxWhenTheSizeIsRelative) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20">)"
                            R"(<rect width="10" height="20" fill="#00ff00"/></svg>)";
    // The viewBox of 10 by 20 is scaled by 2 to 20 by 40, which leaves (40 - 20) / 2 = 10 empty
    // columns on each side. Columns 10 to 29 are green, and 9 and 30 are clear.
    const auto bitmap = LauncherIconRasterizer::image(svg, 40);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(at(*bitmap, 9, 20).a, 0);
    EXPECT_EQ(at(*bitmap, 10, 20).g, 255);
    EXPECT_EQ(at(*bitmap, 29, 39).a, 255);
    EXPECT_EQ(at(*bitmap, 30, 20).a, 0);
}

TEST(LauncherIconRasterizer, AnswersNothingItCannotDraw) {
    const std::string good = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)";
    struct Case {
        const char* name;
        std::string svg;
        std::int64_t pixels;
    };
    const Case cases[] = {
        {"no pixels", good, 0},
        {"negative pixels", good, -5},
        {"larger than any surface", good, 40000},
        {"entity declaration", "<!DOCTYPE svg [<!ENTITY x \"y\">]>" + good, 16},
        {"not markup", "{\"svg\":true}", 16},
        {"not an SVG document", "<svg", 16},
        {"no size and no viewBox", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 16},
        {"zero width", R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="8"/>)", 16},
        {"empty viewBox", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 5"/>)", 16},
        {"over the icon cap", std::string(262145, ' '), 16},
    };
    for (const Case& c : cases) EXPECT_FALSE(LauncherIconRasterizer::image(c.svg, c.pixels)) << c.name;
    // The control for the table: the same markup at a valid size gives a bitmap, so the pixel
    // count cases fail for their number and not for their SVG. It has no shapes, so only the
    // presence of a bitmap is checked.
    EXPECT_TRUE(LauncherIconRasterizer::image(good, 16));
}

TEST(LauncherIconRasterizer, LoadsNoOutsideReference) {
    const fs::path dir = fs::temp_directory_path() / ("qel-launcher-icon-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    LauncherBitmap red{4, std::vector<unsigned char>(4 * 4 * 4, 0)};
    // Sets red and alpha and leaves green and blue at zero, making the picture fully opaque. Any
    // part of it that was loaded would then show up in blank().
    for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
        red.rgba[i] = 255;
        red.rgba[i + 3] = 255;
    }
    const auto png = LauncherIconRasterizer::png(red);
    ASSERT_TRUE(png);
    std::ofstream(dir / "red.png", std::ios::binary) << *png;
    const std::string redSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                               R"(<rect id="r" width="4" height="4" fill="red"/></svg>)";
    std::ofstream(dir / "red.svg", std::ios::binary) << redSvg;
    std::ofstream(dir / "red.css", std::ios::binary) << "rect { fill: red; }";
    const std::string file = (dir / "red.png").string();
    const std::string svgFile = (dir / "red.svg").string();
    const std::string cssFile = (dir / "red.css").string();

    const std::string open = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                             R"(xmlns:xi="http://www.w3.org/2001/XInclude" width="16" height="16">)";
    struct Case {
        const char* name;
        std::string body;
    };
    // Each body would leave visible pixels if its reference were followed. The included style text
    // would appear as letters, and the imported rule would override the rect's fill="none",
    // because a style sheet outranks a presentation attribute.
    const Case cases[] = {
        {"image by file URL", R"(<image width="16" height="16" href="file://)" + file + R"("/>)"},
        {"image by absolute path", R"(<image width="16" height="16" xlink:href=")" + file + R"("/>)"},
        {"image by relative path", R"(<image width="16" height="16" href="red.png"/>)"},
        {"image over http", R"(<image width="16" height="16" href="http://127.0.0.1:9/red.png"/>)"},
        {"use of another document", R"(<use href="file://)" + svgFile + R"(#r" width="16" height="16"/>)"},
        {"included text", R"(<text x="0" y="12"><xi:include href="file://)" + cssFile + R"(" parse="text"/></text>)"},
        {"imported style sheet", R"(<style>@import url("file://)" + cssFile + R"(");</style><rect width="16" height="16" fill="none"/>)"},
    };
    for (const Case& c : cases) {
        const auto bitmap = LauncherIconRasterizer::image(open + c.body + "</svg>", 16);
        // Either the icon is refused or it is drawn without the outside part; never with it.
        if (bitmap) {
            EXPECT_TRUE(blank(*bitmap)) << c.name;
        }
    }
    // The same picture inside the document is drawn, so a blank answer above is the missing reference.
    const auto inline_ = LauncherIconRasterizer::image(open + R"(<rect width="16" height="16" fill="red"/></svg>)", 16);
    ASSERT_TRUE(inline_);
    EXPECT_FALSE(blank(*inline_));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST(LauncherIconRasterizer, PngRefusesABufferOfTheWrongSize) {
    EXPECT_FALSE(LauncherIconRasterizer::png(LauncherBitmap{4, std::vector<unsigned char>(10)}));
    // Zero pixels need zero bytes, so this buffer has a matching size and is still refused. The 4
    // pixel bitmap above would need 4 * 4 * 4 = 64 bytes.
    EXPECT_FALSE(LauncherIconRasterizer::png(LauncherBitmap{0, {}}));
    const auto bytes = LauncherIconRasterizer::png(LauncherBitmap{2, std::vector<unsigned char>(16, 0)});
    ASSERT_TRUE(bytes);
    // A PNG file starts with one non-text byte, and the letters follow at index 1.
    EXPECT_EQ(bytes->substr(1, 3), "PNG");
}

}  // namespace
