/*
 * Plays timed scripts against the hover machine that opens and closes the panel and against the
 * timer that shows labels, then checks the label's shrinking path and its place beside the
 * capsule. Both state machines take the time as an argument instead of reading a clock, so the
 * scripts are exact and need no waiting. Their state carries over from one call to the next, so
 * steps must be in time order and each script starts with a new object. The label path and the
 * label placement depend only on their arguments and the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MiniPanel/MiniPanelHover.h"

namespace qel {
namespace {

using Change = MiniPanelHover::Change;

// One call of the hover machine and what it must answer.
struct HoverStep {
    // Chooses the method to call: tucked while the panel is closed, expanded while it is open.
    enum class Call { tucked, expanded } call;
    bool inZoneOrNear;
    // Passed on by expanded calls only; tucked() has no such argument, so its rows leave this
    // false.
    bool held;
    double at;
    std::optional<Change> expected;
};

// Works on the caller's object, so openOn and reset() must be dealt with before the call. The step
// number in the message matters because one wrong answer can shift the later ones.
void run(MiniPanelHover& hover, const std::vector<HoverStep>& steps, const std::string& name) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const auto& s = steps[k];
        const auto got = s.call == HoverStep::Call::tucked ? hover.tucked(s.inZoneOrNear, s.at)
                                                           : hover.expanded(s.inZoneOrNear, s.held, s.at);
        EXPECT_EQ(got, s.expected) << name << ", step " << k << " at " << s.at;
    }
}

constexpr auto T = HoverStep::Call::tucked;
constexpr auto E = HoverStep::Call::expanded;

TEST(MiniPanelHover, Scripts) {
    struct Case {
        std::string name;
        MiniPanelOpenOn openOn;
        bool awaitingVisit;
        std::vector<HoverStep> steps;
    };
    // Times sit clearly on either side of the limits, 0.06 s to expand and 0.35 s to collapse, so
    // rounding cannot decide a case. In the last script the delay starts at 5.25, the first step
    // without the hold. 5.5 is then 0.25 s on and too early, although it is 0.5 s after the last
    // held step, and 5.625 is 0.375 s on and collapses.
    const Case cases[] = {
        {"hover: swell, dwell, expand",
         MiniPanelOpenOn::hover,
         false,
         {{T, true, false, 0, Change::swell}, {T, true, false, 0.05, std::nullopt}, {T, true, false, 0.06, Change::expand}}},
        {"click: staying never expands, leaving relaxes",
         MiniPanelOpenOn::click,
         false,
         {{T, true, false, 0, Change::swell}, {T, true, false, 5, std::nullopt}, {T, false, false, 6, Change::relax},
          {T, false, false, 7, std::nullopt}}},
        {"leaving before entering", MiniPanelOpenOn::hover, false, {{T, false, false, 0, std::nullopt}}},
        {"collapse 0.35 after leaving",
         MiniPanelOpenOn::hover,
         false,
         {{E, false, false, 1, std::nullopt}, {E, false, false, 1.3, std::nullopt}, {E, false, false, 1.5, Change::collapse}}},
        {"coming back near cancels the collapse",
         MiniPanelOpenOn::hover,
         false,
         {{E, false, false, 1, std::nullopt}, {E, true, false, 1.2, std::nullopt}, {E, false, false, 1.4, std::nullopt},
          {E, false, false, 1.7, std::nullopt}, {E, false, false, 1.8, Change::collapse}}},
        {"awaiting a visit: no collapse until near once",
         MiniPanelOpenOn::hover,
         true,
         {{E, false, false, 0, std::nullopt}, {E, false, false, 100, std::nullopt}, {E, true, false, 101, std::nullopt},
          {E, false, false, 102, std::nullopt}, {E, false, false, 102.25, std::nullopt},
          {E, false, false, 102.5, Change::collapse}}},
        {"a hold restarts the delay when it ends",
         MiniPanelOpenOn::hover,
         false,
         {{E, false, false, 0, std::nullopt}, {E, false, true, 0.3, std::nullopt}, {E, false, true, 5, std::nullopt},
          {E, false, false, 5.25, std::nullopt}, {E, false, false, 5.5, std::nullopt}, {E, false, false, 5.625, Change::collapse}}},
    };
    for (const auto& c : cases) {
        MiniPanelHover hover;
        hover.openOn = c.openOn;
        // Clears the timers and says whether a first visit is awaited. It has to leave openOn
        // alone, or the click script would expand after its five seconds.
        hover.reset(c.awaitingVisit);
        run(hover, c.steps, c.name);
    }
}

TEST(MiniPanelHover, SwollenAndTiming) {
    MiniPanelHover hover;
    EXPECT_FALSE(hover.isTiming());
    hover.tucked(true, 0);
    EXPECT_TRUE(hover.isSwollen());
    EXPECT_TRUE(hover.isTiming());
    // The dwell is over, so this call answers with expand and ends both the swell and its timer.
    hover.tucked(true, 0.06);
    EXPECT_FALSE(hover.isSwollen());
    EXPECT_FALSE(hover.isTiming());

    MiniPanelHover click;
    click.openOn = MiniPanelOpenOn::click;
    click.tucked(true, 0);
    EXPECT_TRUE(click.isSwollen());
    EXPECT_FALSE(click.isTiming()) << "nothing to time while a click is awaited";

    MiniPanelHover leaving;
    leaving.expanded(false, false, 3);
    // The leave time is the time of the first call away from the panel, and the collapse delay is
    // measured from it.
    EXPECT_EQ(leaving.leftAt, 3);
    EXPECT_TRUE(leaving.isTiming());
    // This machine was not swollen, so there is nothing to relax, but the call still drops the
    // leave time. A stale one could otherwise collapse the panel at once when it next opens.
    EXPECT_EQ(leaving.tucked(false, 4), std::nullopt);
    EXPECT_EQ(leaving.leftAt, std::nullopt) << "tucked calls clear the leave time";

    // The raw strings have to match exactly, and an unknown one gives an empty result, not a
    // default.
    EXPECT_EQ(fromRawValue<MiniPanelOpenOn>("click"), MiniPanelOpenOn::click);
    EXPECT_EQ(fromRawValue<MiniPanelOpenOn>("press"), std::nullopt);
}

// One update of the label timer. An empty item means the pointer is over nothing, and expected is
// the item whose label shows after the call.
struct LabelStep {
    std::optional<int> item;
    bool suppressed;
    double at;
    std::optional<int> expected;
};

// The timer is a template over the item type; plain numbers are enough here, since items are only
// compared and handed back.
TEST(MiniPanelLabelTimer, Scripts) {
    constexpr int A = 1, B = 2, C = 3;
    constexpr std::optional<int> none;
    struct Case {
        std::string name;
        std::vector<LabelStep> steps;
    };
    // A label needs 0.35 s of warm-up. Once one is shown, another item takes over at once, and the
    // label lingers for a moment after leaving. In the first script leaving at 2 hides it by 2.1,
    // and C at 2.3 shows immediately because the timer is still warm. After leaving at 3, A at 3.6
    // is past the 0.5 s and must warm up again: 0.3 s is too short at 3.9 and 0.36 s is enough at
    // 3.96. Suppression also ends the warmth, so A returning at 2.2 waits although it was left
    // only 0.1 s before.
    const Case cases[] = {
        {"warm-up, instant switch, linger, still warm, cool down",
         {{A, false, 0, none}, {A, false, 0.2, none}, {A, false, 0.35, A}, {B, false, 0.4, B},
          {none, false, 2, B}, {none, false, 2.0625, B}, {none, false, 2.1, none},
          {C, false, 2.3, C},  // within 0.5 of leaving: still warm
          {none, false, 3, C}, {none, false, 3.5, none}, {A, false, 3.6, none}, {A, false, 3.9, none}, {A, false, 3.96, A}}},
        {"a new item during warm-up starts over",
         {{A, false, 0, none}, {B, false, 0.3, none}, {B, false, 0.6, none}, {B, false, 0.7, B}}},
        {"leaving during warm-up keeps nothing",
         {{A, false, 0, none}, {none, false, 0.2, none}, {A, false, 0.3, none}, {A, false, 0.7, A}}},
        {"a suppressed item stays hidden until left, then warms up again",
         {{A, false, 0, none}, {A, false, 0.35, A}, {A, true, 0.5, none}, {A, false, 0.6, none}, {A, false, 2, none},
          {none, false, 2.1, none}, {A, false, 2.2, none}, {A, false, 2.6, A}}},
        {"moving from a suppressed item to another warms up",
         {{A, false, 0, none}, {A, false, 0.35, A}, {A, true, 0.5, none}, {B, false, 0.6, none}, {B, false, 1, B}}},
        {"suppressed over nothing holds back the shown label's item",
         {{A, false, 0, none}, {A, false, 0.35, A}, {none, true, 0.5, none}, {A, false, 0.6, none}, {B, false, 0.7, none},
          {A, false, 0.8, none}, {A, false, 1.2, A}}},
    };
    for (const auto& c : cases) {
        // Warmth and a held-back item outlast a step, so sharing the timer between scripts would
        // change their first answers.
        MiniPanelLabelTimer<int> timer;
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const auto& s = c.steps[k];
            EXPECT_EQ(timer.update(s.item, s.suppressed, s.at), s.expected) << c.name << ", step " << k << " at " << s.at;
        }
    }
}

TEST(MiniPanelLabelTimer, TimingAndEquality) {
    MiniPanelLabelTimer<std::string> timer;
    EXPECT_EQ(timer, MiniPanelLabelTimer<std::string>{});
    EXPECT_FALSE(timer.isTiming());
    // Timing means that time alone can still change what is shown. That holds during warm-up and
    // lingering, but not while a label stays over its item.
    timer.update(std::string("row-1"), false, 0);
    EXPECT_TRUE(timer.isTiming()) << "warming up";
    timer.update(std::string("row-1"), false, 0.4);
    EXPECT_FALSE(timer.isTiming()) << "shown and steady";
    EXPECT_EQ(timer.shown, "row-1");
    timer.update(std::nullopt, false, 1);
    EXPECT_TRUE(timer.isTiming()) << "lingering";
    EXPECT_NE(timer, MiniPanelLabelTimer<std::string>{});
}

TEST(MiniPanelLabelPath, ScaleAndRect) {
    EXPECT_EQ(MiniPanelLabelPath::scale(0), 1);
    // The curve is not linear: the label loses only 0.072 of its size in the first 0.6 of the way
    // and the rest in the last 0.4.
    EXPECT_DOUBLE_EQ(MiniPanelLabelPath::scale(0.6), 0.928);
    EXPECT_NEAR(MiniPanelLabelPath::scale(0.8), 0.452, 1e-12);
    EXPECT_EQ(MiniPanelLabelPath::scale(1), 0);
    // Progress past 1 stays at 0, so the size cannot become negative.
    EXPECT_EQ(MiniPanelLabelPath::scale(3), 0);

    const ScreenRect rest{100, 200, 100, 26};
    // The anchor is the point the label shrinks into: the side facing the panel, at mid height,
    // 200 + 26 / 2 = 213.
    EXPECT_EQ(MiniPanelLabelPath::anchor(rest, MiniPanelEdge::right), (geometry::Point{200, 213}));
    EXPECT_EQ(MiniPanelLabelPath::anchor(rest, MiniPanelEdge::left), (geometry::Point{100, 213}));
    EXPECT_EQ(MiniPanelLabelPath::rect(0, rest, MiniPanelEdge::right), rest);
    EXPECT_EQ(MiniPanelLabelPath::rect(1, rest, MiniPanelEdge::right), (ScreenRect{200, 213, 0, 0}));
    EXPECT_EQ(MiniPanelLabelPath::rect(1, rest, MiniPanelEdge::left), (ScreenRect{100, 213, 0, 0}));
    // A NaN progress counts as finished and gives an empty rectangle at the anchor, so no NaN
    // reaches the drawing coordinates.
    EXPECT_EQ(MiniPanelLabelPath::rect(std::nan(""), rest, MiniPanelEdge::left), (ScreenRect{100, 213, 0, 0}));

    // At 0.6 the width is 100 * 0.928 = 92.8 and x is 200 - 92.8 = 107.2. The sums are compared
    // with tolerance because they are rounded.
    const ScreenRect half = MiniPanelLabelPath::rect(0.6, rest, MiniPanelEdge::right);
    EXPECT_DOUBLE_EQ(half.width, 92.8);
    EXPECT_DOUBLE_EQ(half.x + half.width, 200) << "keeps the side facing the panel";
    EXPECT_DOUBLE_EQ(half.y + half.height / 2, 213) << "centred on the resting mid height";
}

TEST(MiniPanelLayout, HoverLabels) {
    // Work area and display are the same rectangle here. Only the edge and the area vary between
    // cases, because the capsule is passed to hoverLabel() separately.
    const auto layoutIn = [](MiniPanelEdge edge, ScreenRect area) {
        return MiniPanelLayout({edge, 0.4}, area, area, 0, 200, 2, false);
    };
    struct Case {
        std::string name;
        MiniPanelEdge edge;
        ScreenRect area;
        ScreenRect beside;
        double centerY;
        double width;
        ScreenRect expected;
    };
    // The label sits 8 away from the capsule and is centred on centerY: 1388 - 8 - 100 = 1280 and
    // 599.5 - 13 = 586.5. Widths are limited to 26 to 280 first, so the cut label starts at 1388 -
    // 8 - 280 = 1100. It also keeps 8 from the area's borders: in the area 200 wide, 152 becomes
    // 200 - 8 - 100 = 92. An area 100 wide has no room for that, so x stays 152, and one 30 high
    // centres the label: 115 - 13 = 102.
    const Case cases[] = {
        {"right edge: left of the capsule", MiniPanelEdge::right, {0, 0, 1440, 875}, {1388, 428.5, 44, 193}, 599.5, 100,
         {1280, 586.5, 100, 26}},
        {"wide text is cut to 280", MiniPanelEdge::right, {0, 0, 1440, 875}, {1388, 428.5, 44, 193}, 599.5, 400,
         {1100, 586.5, 280, 26}},
        {"narrow text is raised to 26", MiniPanelEdge::right, {0, 0, 1440, 875}, {1388, 428.5, 44, 193}, 599.5, 10,
         {1354, 586.5, 26, 26}},
        {"NaN width is the narrowest", MiniPanelEdge::right, {0, 0, 1440, 875}, {1388, 428.5, 44, 193}, 599.5, std::nan(""),
         {1354, 586.5, 26, 26}},
        {"left edge, kept under the area's top", MiniPanelEdge::left, {0, 0, 1000, 700}, {8, 535, 44, 157}, 690, 100,
         {60, 666, 100, 26}},
        {"kept off the area's bottom", MiniPanelEdge::left, {0, 0, 1000, 700}, {8, 0, 44, 157}, 10, 100, {60, 8, 100, 26}},
        {"pulled back inside a narrow area", MiniPanelEdge::left, {0, 0, 200, 700}, {100, 300, 44, 50}, 325, 100,
         {92, 312, 100, 26}},
        {"an area narrower than the label is not clamped", MiniPanelEdge::left, {0, 0, 100, 700}, {100, 300, 44, 50}, 325,
         100, {152, 312, 100, 26}},
        {"a low area centres it", MiniPanelEdge::left, {0, 100, 800, 30}, {8, 100, 44, 30}, 500, 100, {60, 102, 100, 26}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layoutIn(c.edge, c.area).hoverLabel(c.beside, c.centerY, c.width), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qel
