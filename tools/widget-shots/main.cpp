// widget-shots: every state of both widgets as HTML pages and card pictures, for a person to look at.
//   widget-shots --out DIR [--chromium PATH] [--scale N] [--timeout SECONDS] [--browsers N]
//              [--check] [--pages-only]
// Writes DIR/pages/<family>-<mode>-<scheme>.html (each holding the app widget's content trees, branded
// and example states, its six messages, and the launcher with 0, 4, 8 and 16 tiles, at the family's card
// size), screenshots every card with one headless Chromium to DIR/shots/<page>/<card>.png, and writes
// DIR/index.html. With --check it then reads every picture back and fails (exit 1) unless each is a PNG
// of the card's size times the scale, none is blank, and the pages of the app with an accent differ
// between the full-colour and accented modes.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppWidget.h"
#include "AppWidgetView.h"
#include "HeadlessChromium.h"
#include "Html/WidgetHtml.h"
#include "Launcher.h"
#include "LauncherIconRasterizer.h"
#include "Links/WidgetLink.h"
#include "Pictures.h"
#include "Style/RenderStyle.h"
#include "Trees.h"
#include "platform/numeric/Numeric.h"

namespace {

using namespace qel;
using namespace qel::widgets;
namespace fs = std::filesystem;

constexpr std::string_view kScheme = "qel";
// Names the folder that cover.png is written to and is also the app id in every content state, so
// both uses must stay the same for the picture to belong to the app being drawn.
constexpr std::string_view kAppId = "app-shots00001";
constexpr std::string_view kAccentHex = "#7C3AED";

// One card on a page. The name travels through the HTML into the browser, comes back with the
// card's rectangle and ends as the picture's file name, so it must be unique within its page and
// fit for a path.
struct Shot {
    std::string name;
    std::string section;
    ui::Widget widget;
    bool accentApp = false;  // drawn under the app's accent: must differ between fullColor and accented
};

// One HTML page and its cards. The id names the page file, the folder of its pictures and the keys
// used by the check.
struct PagePlan {
    WidgetFamily family;
    RenderingMode mode;
    ColorScheme scheme;
    std::string id;
    std::vector<Shot> shots;
};

// These words form the page ids, and the check in main builds an id from them again. The return
// after the switch covers a value that is none of the enumerators.
std::string_view familyName(WidgetFamily f) {
    switch (f) {
    case WidgetFamily::systemSmall: return "systemSmall";
    case WidgetFamily::systemMedium: return "systemMedium";
    case WidgetFamily::systemLarge: return "systemLarge";
    }
    return "systemSmall";
}

HostFamily hostFamily(WidgetFamily f) {
    switch (f) {
    case WidgetFamily::systemSmall: return HostFamily::systemSmall;
    case WidgetFamily::systemMedium: return HostFamily::systemMedium;
    case WidgetFamily::systemLarge: return HostFamily::systemLarge;
    }
    return HostFamily::systemSmall;
}

// The word for the accented mode is also spelled out in main where the accented page's id is put
// together, so the two must change together.
std::string_view modeName(RenderingMode m) {
    return m == RenderingMode::fullColor ? "fullColor" : m == RenderingMode::accented ? "accented" : "vibrant";
}

std::string_view schemeName(ColorScheme s) { return s == ColorScheme::dark ? "dark" : "light"; }

// A landscape in a few shapes, drawn by the launcher's own SVG rasterizer into the app's images folder.
const std::string kCoverSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160"><defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">)svg"
    R"svg(<stop offset="0" stop-color="#60a5fa"/><stop offset="1" stop-color="#fde68a"/></linearGradient></defs>)svg"
    R"svg(<rect width="160" height="160" fill="url(#g)"/><circle cx="118" cy="44" r="18" fill="#f59e0b"/>)svg"
    R"svg(<path d="M0 120 L50 70 L90 110 L120 85 L160 125 L160 160 L0 160 Z" fill="#15803d"/></svg>)svg";

// The two icons differ in shape on purpose of coverage: a square one sized by its viewBox, and one
// twice as wide as high with rounded corners and no viewBox. shotsFor reads exactly two entries.
const std::string kIconSvgs[] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><rect width="100" height="100" fill="#0ea5e9"/>)svg"
    R"svg(<circle cx="50" cy="50" r="28" fill="#fff"/><circle cx="50" cy="50" r="14" fill="#0369a1"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" rx="20" fill="#f43f5e"/>)svg"
    R"svg(<path d="M20 80 L70 20 L120 80 Z" fill="#fff"/></svg>)svg",
};

// Declared early because environment needs it before its definition further down.
void writeFile(const fs::path& path, const std::string& bytes);

// The widgets folder the app widget's pictures come from: the cover picture of the shots' app.
ExtensionEnvironment environment(const fs::path& out) {
    const fs::path folder = out / "widgets";
    const auto bitmap = LauncherIconRasterizer::image(kCoverSvg, 160);
    // Drawing and encoding can each give nothing; both cases end in the one exception below,
    // before any page is written.
    const auto png = bitmap ? LauncherIconRasterizer::png(*bitmap) : std::nullopt;
    if (!png) throw std::runtime_error("cannot draw the cover picture");
    writeFile(folder / "images" / std::string(kAppId) / "cover.png", *png);
    return {WidgetFiles::at(folder.string()), std::string(kScheme)};
}

// Builds the cards of one page. The same names in the same order come out for every family, mode
// and scheme, which lets main compare two pages card by card.
std::vector<Shot> shotsFor(const ExtensionEnvironment& env, WidgetFamily family, ColorScheme scheme,
                           RenderingMode mode) {
    const auto accent = WidgetAccent::fromHex(kAccentHex);
    const WidgetContext host{hostFamily(family), false, mode, scheme};
    // A fixed value and not the clock, so the cards that show dates do not change from one run to
    // the next.
    const time::Instant now{};
    const auto app = [&](AppWidgetState state) { return AppWidgetView::body({now, std::move(state)}, env, host); };

    std::vector<Shot> shots;
    // Taken by mutable reference so that each tree can be moved into its state; the list was
    // decoded for this call alone.
    for (auto& t : shots::contentTrees()) {
        shots.push_back({"content-" + t.name, "Content trees (an app with an accent)",
                         app({AppWidgetState::Content{std::string(kAppId), std::move(t.tree), std::nullopt, accent}}),
                         true});
    }
    shots.push_back({"branded", "Branded and example",
                     app({AppWidgetState::Branded{"Habit Tracker", "Morning routine", accent}}), true});
    // Has no accent and leaves accentApp false, so the comparison between modes passes over it.
    shots.push_back({"example", "Branded and example", app({AppWidgetState::Message::example})});
    using M = AppWidgetState::Message;
    const std::pair<std::string_view, M> messages[] = {
        {"chooseApp", M::chooseApp}, {"noApps", M::noApps},   {"gone", M::gone},
        {"unsupportedSize", M::unsupportedSize}, {"waiting", M::waiting}, {"unreadable", M::unreadable},
    };
    for (const auto& [name, message] : messages) {
        shots.push_back({"message-" + std::string(name), "Messages", app({message})});
    }

    // The icon size depends on the family, so the drawn icons are rasterized again for each page.
    const WidgetLauncherLayout layout(family);
    std::vector<WidgetLauncherTile> samples = LauncherContent::samples();
    // Two tiles carry drawn icons, and one of them a link, so every icon path shows.
    for (std::size_t i = 0; i < 2 && i < samples.size(); ++i) {
        samples[i].icon.image = LauncherIconRasterizer::image(kIconSvgs[i], layout.iconPixels());
    }
    samples[0].url = WidgetLink::url(kScheme, kAppId, std::nullopt);
    // The largest count copies sixteen tiles from the front of samples, so samples must hold at
    // least that many. The smaller launchers show the first tiles of the same list.
    for (const std::size_t count : {std::size_t{0}, std::size_t{4}, std::size_t{8}, std::size_t{16}}) {
        std::optional<std::vector<WidgetLauncherTile>> tiles;
        // With a count of 0 the optional stays empty, so the launcher receives no list at all and
        // not a list without entries.
        if (count > 0) tiles.emplace(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
        shots.push_back({"launcher-" + std::to_string(count), "Launcher",
                         LauncherWidgetView::body(LauncherEntry{now, std::move(tiles)}, env, host)});
    }
    return shots;
}

// Turns the shots into sections of figures. The palette is resolved for the page's own scheme,
// mode and family, and its window background is passed to every card.
std::string pageHtml(const PagePlan& plan) {
    const WindowSize size = WidgetCard::size(plan.family);
    const Palette palette = Palette::of(RenderEnvironment{std::nullopt, plan.scheme, plan.mode, hostFamily(plan.family)});
    const ui::Paint window = palette.platform(ui::Paint::Role::windowBackground);
    std::vector<html::Section> sections;
    for (const Shot& s : plan.shots) {
        // A section begins only when the heading differs from the one before, so shots of one
        // section must stand next to each other; a heading that returned later would appear twice.
        if (sections.empty() || sections.back().heading != s.section) sections.push_back({s.section, {}});
        sections.back().cards.push_back("<figure style=\"margin:0\">" +
                                        html::card(s.widget, size.width, size.height, s.name, window) +
                                        "<figcaption class=\"shot-name\">" + html::escape(s.name) +
                                        "</figcaption></figure>");
    }
    return html::page(plan.id, plan.scheme, plan.mode, sections);
}

// Creates missing parent folders and replaces an existing file. A failed open leaves the stream in
// a failed state, so the single test after the write catches that too.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, which checkPicture then reports as not a
// PNG.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Asks the page for its cards as JSON text. The scroll offsets turn positions in the viewport into
// positions in the document, so cards further down the page are measured correctly as well.
std::vector<shots::CardRect> cardRects(shots::HeadlessChromium& browser) {
    const std::string text = browser.evaluate(
        "JSON.stringify([...document.querySelectorAll('[data-shot]')].map(e => { const r = e.getBoundingClientRect(); "
        "return {name: e.dataset.shot, x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height}; }))");
    const auto doc = json::Document::parse(text);
    std::vector<shots::CardRect> out;
    for (const json::Value v : doc.root().elements()) {
        out.push_back({std::string(v.find("name").getString()), v.find("x").getDouble(), v.find("y").getDouble(),
                       v.find("width").getDouble(), v.find("height").getDouble()});
    }
    return out;
}

// Links and image paths are relative to the index's own folder, so the output folder can be moved
// as a whole. The pictures are only referred to and need not exist yet.
std::string indexHtml(const std::vector<PagePlan>& pages) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Widget pictures</title>"
                      "<style>body{font-family:system-ui,sans-serif;margin:24px}img{width:auto;max-height:200px;"
                      "margin:4px;border:1px solid #ccc}figure{display:inline-block;margin:4px}figcaption{font-size:11px}"
                      "</style></head><body><h1>Widget pictures</h1>";
    for (const PagePlan& p : pages) {
        out += "<h2><a href=\"pages/" + html::escape(p.id) + ".html\">" + html::escape(p.id) + "</a></h2>";
        for (const Shot& s : p.shots) {
            const std::string src = "shots/" + p.id + "/" + s.name + ".png";
            out += "<figure><img src=\"" + html::escape(src) + "\" alt=\"" + html::escape(s.name) + "\"><figcaption>" +
                   html::escape(s.name) + "</figcaption></figure>";
        }
    }
    return out + "</body></html>\n";
}

// One picture of the area holding every card of the page, cut into the cards here: a screenshot costs the
// browser far more than a crop costs us.
void shoot(shots::HeadlessChromium& browser, const PagePlan& page, const fs::path& out, double scale) {
    browser.load("file://" + fs::absolute(out / "pages" / (page.id + ".html")).string(), 1600, scale);
    const auto rects = cardRects(browser);
    if (rects.empty()) throw std::runtime_error(page.id + " shows no card");
    // Grows from the first card to the smallest rectangle around all of them. Cards of 100 by 50
    // at (24, 60) and (140, 60) give right 240 and bottom 110, so the area is 216 by 50.
    shots::CardRect area{"", rects[0].x, rects[0].y, 0, 0};
    double right = 0;
    double bottom = 0;
    for (const auto& r : rects) {
        area.x = std::min(area.x, r.x);
        area.y = std::min(area.y, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    area.width = right - area.x;
    area.height = bottom - area.y;
    const auto whole = shots::decodePng(browser.screenshot(area));
    if (!whole) throw std::runtime_error("the browser's picture of " + page.id + " is not a PNG");
    for (const shots::CardRect& r : rects) {
        // Turns page units into pixels of the picture: at scale 2, 16.25 becomes 32.5 and rounds
        // to 33. Clamping first keeps the cast within range, and a negative value becomes 0.
        const auto device = [&](double points) {
            return static_cast<std::uint32_t>(numeric::clampedInt64(
                numeric::roundHalfAwayFromZero(points * scale), 0, std::numeric_limits<std::uint32_t>::max()));
        };
        // Positions are taken from the area's corner, since that is pixel 0 of the picture. Width
        // and height are rounded on their own, so a card's pixel size does not depend on where it
        // lies.
        auto card = shots::croppedPng(*whole, device(r.x - area.x), device(r.y - area.y), device(r.width),
                                      device(r.height));
        if (!card) throw std::runtime_error(page.id + "/" + r.name + " lies outside the page's picture");
        writeFile(out / "shots" / page.id / (r.name + ".png"), *card);
    }
}

// Returns the exit status for wrong arguments, so that main can print and leave in one statement.
int usage(const char* why) {
    std::fprintf(stderr, "widget-shots: %s\nusage: widget-shots --out DIR [--chromium PATH] [--scale N] "
                         "[--timeout SECONDS] [--browsers N] [--check] [--pages-only]\n", why);
    return 64;
}

}  // namespace

// Runs in stages: arguments, pages and index, pictures, then the optional check. Wrong arguments
// give 64, a failed stage or a found problem gives 1, and success gives 0.
int main(int argc, char** argv) {
    fs::path out;
    std::string chromium = "/usr/bin/chromium";
    double scale = 2;
    int timeout = 120;
    int browsers = 2;
    bool check = false;
    bool pagesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that lacks its value matches none of the branches that need one and ends in
        // the usage message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) out = argv[++i];
        else if (arg == "--chromium" && hasValue) chromium = argv[++i];
        else if (arg == "--scale" && hasValue) scale = std::atof(argv[++i]);
        else if (arg == "--timeout" && hasValue) timeout = std::atoi(argv[++i]);
        else if (arg == "--browsers" && hasValue) browsers = std::atoi(argv[++i]);
        else if (arg == "--check") check = true;
        else if (arg == "--pages-only") pagesOnly = true;
        else return usage("unexpected argument");
    }
    if (out.empty()) return usage("--out is required");
    // Written as a negated range so that a NaN from atof is refused too. Text that is not a number
    // reads as 0 and is refused as well.
    if (!(scale >= 1 && scale <= 4)) return usage("--scale must be 1 to 4");
    if (timeout <= 0) return usage("--timeout must be positive");
    // The count is also the step of the page loop below, which would not advance with 0.
    if (browsers < 1 || browsers > 8) return usage("--browsers must be 1 to 8");
    // A browser that dies leaves its pipe closed: a write then fails rather than ending this program.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const ExtensionEnvironment env = environment(out);
        std::vector<PagePlan> pages;
        for (const WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
            for (const RenderingMode mode : {RenderingMode::fullColor, RenderingMode::accented, RenderingMode::vibrant}) {
                for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                    PagePlan p{family, mode, scheme,
                               std::string(familyName(family)) + "-" + std::string(modeName(mode)) + "-" +
                                   std::string(schemeName(scheme)),
                               shotsFor(env, family, scheme, mode)};
                    // Written before the plan is moved into pages, which leaves p without its
                    // shots.
                    writeFile(out / "pages" / (p.id + ".html"), pageHtml(p));
                    pages.push_back(std::move(p));
                }
            }
        }
        writeFile(out / "index.html", indexHtml(pages));
        if (pagesOnly) return 0;

        // Clears profiles and logs left by an earlier run, so every browser starts with an empty
        // folder.
        fs::remove_all(out / "browser");
        fs::create_directories(out / "browser");
        // A few browsers, each taking every n-th page.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
        // One slot for each browser, sized before the threads start. Each worker writes only its
        // own slot, so no lock is needed.
        std::vector<std::string> failures(static_cast<std::size_t>(browsers));
        std::vector<std::thread> workers;
        for (int b = 0; b < browsers; ++b) {
            // The number b is copied because the loop changes it while the thread runs; everything
            // else is shared by reference and outlives the join.
            workers.emplace_back([&, b] {
                // An exception that left the thread's function would end the whole program, so it
                // is kept as text for the main thread.
                try {
                    const fs::path dir = fs::absolute(out / "browser" / std::to_string(b));
                    // Declared inside the try, so the browser object is gone before the thread
                    // ends and before its folder is removed.
                    shots::HeadlessChromium browser({chromium, dir / "profile", out / "browser" / (std::to_string(b) + ".log"),
                                                     deadline});
                    // The 18 pages are shared out without overlap: with two browsers, the first
                    // takes 0, 2, up to 16 and the second 1, 3, up to 17. An error ends this
                    // worker's share while the others go on.
                    for (std::size_t i = static_cast<std::size_t>(b); i < pages.size(); i += static_cast<std::size_t>(browsers)) {
                        shoot(browser, pages[i], out, scale);
                    }
                } catch (const std::exception& e) {
                    failures[static_cast<std::size_t>(b)] = e.what();
                }
            });
        }
        for (auto& w : workers) w.join();
        // Removes only the numbered folders; the log files beside them stay for reading until the
        // next run.
        for (int b = 0; b < browsers; ++b) fs::remove_all(out / "browser" / std::to_string(b));
        // The first message in browser order is the one reported, not the earliest in time.
        for (const std::string& f : failures) {
            if (!f.empty()) throw std::runtime_error(f);
        }
        if (!check) return 0;

        std::vector<std::string> problems;
        std::map<std::string, std::string> bytesOf;  // page/card -> picture
        for (const PagePlan& p : pages) {
            const WindowSize size = WidgetCard::size(p.family);
            // The expected size is the card's nominal size times the scale, rounded to whole
            // pixels. If rounding gives no value, 0 stands in, a size no PNG can have, so the
            // check reports it.
            const auto w = numeric::roundedInt64(size.width * scale).value_or(0);
            const auto h = numeric::roundedInt64(size.height * scale).value_or(0);
            for (const Shot& s : p.shots) {
                const fs::path file = out / "shots" / p.id / (s.name + ".png");
                if (!fs::is_regular_file(file)) {
                    problems.push_back(p.id + "/" + s.name + ".png is missing.");
                    continue;
                }
                const std::string bytes = readFile(file);
                for (auto& problem : shots::checkPicture(p.id + "/" + s.name + ".png", bytes,
                                                         static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h))) {
                    problems.push_back(std::move(problem));
                }
                bytesOf[p.id + "/" + s.name] = bytes;
            }
        }
        for (const PagePlan& p : pages) {
            // Starting only from full-colour pages visits each pair once, which makes six pairs:
            // three families in two schemes.
            if (p.mode != RenderingMode::fullColor) continue;
            // Puts together the id of the partner page in the same order as the ids made above,
            // for example systemSmall-accented-dark.
            const std::string accented = std::string(familyName(p.family)) + "-accented-" + std::string(schemeName(p.scheme));
            // One differing card is enough for the pair; cards that look the same in both modes
            // are not reported one by one.
            bool differs = false;
            for (const Shot& s : p.shots) {
                if (!s.accentApp) continue;
                // One encoder with no time stamps: equal pixels give equal bytes.
                if (bytesOf[p.id + "/" + s.name] != bytesOf[accented + "/" + s.name]) differs = true;
            }
            if (!differs) problems.push_back(p.id + " and " + accented + " show the accented app the same.");
        }
        // Every problem is printed before the exit status is decided, so one run shows them all.
        for (const std::string& problem : problems) std::fprintf(stderr, "widget-shots: %s\n", problem.c_str());
        if (!problems.empty()) return 1;
        std::printf("widget-shots: %zu pages checked in %s\n", pages.size(), out.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "widget-shots: %s\n", e.what());
        return 1;
    }
}
