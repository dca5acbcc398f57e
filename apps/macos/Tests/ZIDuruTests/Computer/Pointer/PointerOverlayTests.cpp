/*
 * Checks the decisions behind a pointer overlay, with no drawing and with the clock passed in as a
 * value. A frame carries a phase, a rectangle and an expiry; decide turns it into show, complete,
 * settle, clear or stale. The geometry functions pick the display, the anchor point in the target
 * and the place of the label. Other tests cover gliding, badges, frame equality and the mapping
 * from a step to a pointer action.
 */
#include "Computer/Pointer/PointerOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qel {
namespace {

using geometry::Point;
using geometry::Rect;
using geometry::Size;
using Phase = PointerPhase;
using D = PointerDecision;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const time::Instant kNow{1'000'000};
time::Instant at(std::int64_t millisFromNow) { return {kNow.unixMillis + millisFromNow}; }

// The sequence defaults to 5, so against an after of 4 the frame is newer, against 5 a repeat and
// against 6 too old.
PointerFrame frame(Phase phase, bool verified, std::int64_t validFor, std::optional<Rect> rect = Rect(0, 0, 10, 10),
                   std::int64_t sequence = 5) {
    return PointerFrame({"t", "r"}, "T", phase, rect, verified, at(validFor), sequence, PointerAction::of(PointerAction::Kind::click));
}

TEST(PointerFramePolicy, Decide) {
    struct Case {
        const char* name;
        PointerFrame frame;
        std::optional<std::int64_t> after;
        std::optional<time::Instant> feedbackUntil;
        D expected;
    };
    // The sequence is checked first: a repeated number 5 is stale even when the frame has expired.
    // An expiry equal to now clears. A verified done frame is held for 800 ms, or until its own
    // expiry if that comes first: 2000 gives 800, 300 gives 300. An unverified one lasts until the
    // earlier of feedback end and expiry, so 500 against 200 gives 200, and it clears when the
    // feedback time is missing or already reached. A failed frame clears even when verified and
    // with feedback time left.
    const Case cases[] = {
        {"first frame shows", frame(Phase::locating, false, 2000), std::nullopt, std::nullopt, D::show(at(2000))},
        {"newer frame shows", frame(Phase::typingField, false, 2000), 4, std::nullopt, D::show(at(2000))},
        {"same sequence is stale even expired", frame(Phase::locating, false, -10), 5, std::nullopt, D::stale()},
        {"older sequence is stale", frame(Phase::done, true, 2000), 6, std::nullopt, D::stale()},
        {"expiring now clears", frame(Phase::locating, false, 0), std::nullopt, std::nullopt, D::clear()},
        {"no rectangle clears", frame(Phase::waiting, false, 2000, std::nullopt), std::nullopt, std::nullopt, D::clear()},
        {"undrawable rectangle clears", frame(Phase::verifying, false, 2000, Rect(0, 0, 0, 5)), std::nullopt,
         std::nullopt, D::clear()},
        {"every working phase shows", frame(Phase::dispatching, false, 9), std::nullopt, std::nullopt, D::show(at(9))},
        {"verified done completes at the hold", frame(Phase::done, true, 2000), std::nullopt, std::nullopt,
         D::complete(at(800))},
        {"verified done completes at expiry", frame(Phase::done, true, 300), std::nullopt, std::nullopt,
         D::complete(at(300))},
        {"verified done, both equal", frame(Phase::done, true, 800), std::nullopt, std::nullopt, D::complete(at(800))},
        {"unverified done settles until the feedback", frame(Phase::done, false, 2000), std::nullopt, at(500),
         D::settle(at(500))},
        {"unverified done settles until expiry", frame(Phase::done, false, 200), std::nullopt, at(500),
         D::settle(at(200))},
        {"unverified done with feedback over", frame(Phase::done, false, 2000), std::nullopt, kNow, D::clear()},
        {"unverified done without feedback", frame(Phase::done, false, 2000), std::nullopt, std::nullopt, D::clear()},
        {"failed clears", frame(Phase::failed, true, 2000), std::nullopt, at(500), D::clear()},
    };
    for (const Case& c : cases) {
        const D d = PointerFramePolicy::decide(c.frame, c.after, kNow, c.feedbackUntil);
        EXPECT_EQ(d, c.expected) << c.name << ": kind " << int(d.kind);
    }
}

TEST(PointerFramePolicy, GlidesAndBadges) {
    const Rect to(0, 0, 10, 10);
    // The limit is a straight-line distance of 480, inclusive. An offset of 300 across and 400
    // down is below it on each axis but makes 500 together.
    EXPECT_TRUE(PointerFramePolicy::glides(Rect(480, 0, 10, 10), to, false));
    EXPECT_FALSE(PointerFramePolicy::glides(Rect(480.5, 0, 10, 10), to, false));
    EXPECT_FALSE(PointerFramePolicy::glides(Rect(300, 400, 10, 10), to, false));  // 500 points away
    EXPECT_FALSE(PointerFramePolicy::glides(Rect(480, 0, 10, 10), to, true));
    EXPECT_FALSE(PointerFramePolicy::glides(std::nullopt, to, false));
    EXPECT_FALSE(PointerFramePolicy::glides(Rect(10, 10, -10, -10), to, false));  // the same place
    EXPECT_FALSE(PointerFramePolicy::glides(Rect(kNaN, 0, 10, 10), to, false));

    // What counts is the number of different first parts in the keys: three keys that share a need
    // no badge, while a and b do, although both have r1.
    const std::vector<PointerKey> oneTask{{"a", "r1"}, {"a", "r2"}, {"a", "r3"}};
    const std::vector<PointerKey> twoTasks{{"a", "r1"}, {"b", "r1"}};
    EXPECT_FALSE(PointerFramePolicy::showsBadges(oneTask));
    EXPECT_TRUE(PointerFramePolicy::showsBadges(twoTasks));
    EXPECT_FALSE(PointerFramePolicy::showsBadges({}));
}

TEST(PointerFrame, BadgeIsTrimmedAndCut) {
    struct Case {
        std::string badge;
        std::string expected;
    };
    // White space goes first, then the text is cut to three characters; in the other order the
    // first row would give just "a". The em space is a literal of its own because the e after it
    // is a hexadecimal digit and would be read as part of the escape.
    const Case cases[] = {
        {"  abcd \n", "abc"},
        {"ab", "ab"},
        {"\xE2\x80\x83" "e\xCC\x81xyz", "e\xCC\x81xy"},  // em space trimmed; a combining pair is one character
        {" \t\n", ""},
    };
    for (const Case& c : cases) {
        const PointerFrame f({"t", "r"}, c.badge, Phase::locating, std::nullopt, false, kNow, 1,
                             PointerAction::of(PointerAction::Kind::other));
        EXPECT_EQ(f.taskBadge, c.expected) << c.badge;
    }
}

TEST(PointerFrame, EqualityComparesEveryField) {
    const PointerFrame base = frame(Phase::locating, false, 100, Rect(0, 0, 10, 10));
    EXPECT_EQ(base, frame(Phase::locating, false, 100, Rect(10, 10, -10, -10)));  // one rectangle, stored two ways
    EXPECT_NE(base, frame(Phase::locating, false, 100, std::nullopt));
    EXPECT_NE(base, frame(Phase::locating, false, 101, Rect(0, 0, 10, 10)));
    EXPECT_NE(base, frame(Phase::locating, false, 100, Rect(0, 0, 10, 10), 6));
    EXPECT_NE(base, frame(Phase::waiting, false, 100, Rect(0, 0, 10, 10)));
}

TEST(PointerAction, FromSteps) {
    const auto step = [](const char* json) { return json::decode<ComputerStepWire>(json); };
    using K = PointerAction::Kind;
    struct Case {
        const char* json;
        PointerAction expected;
    };
    // setValue maps to fill, and a press maps to click even when its effect is submit. The key and
    // menu steps become other. A scroll also carries its direction, which takes part in the
    // comparison.
    const Case cases[] = {
        {R"({"kind":"fill","locator":{"ref":"e1"},"text":"x"})", PointerAction::of(K::fill)},
        {R"({"kind":"setValue","locator":{"ref":"e1"},"text":"x"})", PointerAction::of(K::fill)},
        {R"({"kind":"press","locator":{"ref":"e1"},"effect":"submit"})", PointerAction::of(K::click)},
        {R"({"kind":"scroll","direction":"left","amount":2})", PointerAction::scroll(ComputerStepWire::ScrollDirection::left)},
        {R"({"kind":"type","text":"x"})", PointerAction::of(K::type)},
        {R"({"kind":"clear","locator":{"ref":"e1"}})", PointerAction::of(K::clear)},
        {R"({"kind":"key","key":"tab"})", PointerAction::of(K::other)},
        {R"({"kind":"menu","path":["File","Open"]})", PointerAction::of(K::other)},
    };
    for (const Case& c : cases) EXPECT_EQ(PointerAction::from(step(c.json)), c.expected) << c.json;
    EXPECT_TRUE(PointerAction::of(K::clear).isTextInput());
    EXPECT_FALSE(PointerAction::of(K::click).isTextInput());
    EXPECT_NE(PointerAction::scroll(ComputerStepWire::ScrollDirection::up),
              PointerAction::scroll(ComputerStepWire::ScrollDirection::down));
}

TEST(PointerGeometry, DisplayAnchorAndLabel) {
    const std::vector<Rect> displays{Rect(0, 0, 100, 100), Rect(100, 0, 100, 100), Rect(200, 0, 100, 100)};
    struct DisplayCase {
        const char* name;
        Rect target;
        std::optional<std::size_t> expected;
    };
    // The display with the largest shared area wins, and the first one wins a tie: x from 50 to
    // 150 puts 50 points on each of displays 0 and 1. From 140 to 240 it is 60 on display 1 and 40
    // on display 2. Touching the edge at 300 shares no area.
    const DisplayCase displayCases[] = {
        {"halves pick the first", Rect(50, 10, 100, 10), 0},
        {"larger share wins", Rect(90, 10, 100, 10), 1},
        {"touching edge has no area", Rect(300, 0, 10, 10), std::nullopt},
        {"outside", Rect(500, 500, 10, 10), std::nullopt},
        {"a later strictly larger share", Rect(140, 0, 100, 10), 1},
    };
    for (const auto& c : displayCases) EXPECT_EQ(PointerGeometry::display(c.target, displays), c.expected) << c.name;
    EXPECT_EQ(PointerGeometry::display(Rect(0, 0, 10, 10), {}), std::nullopt);

    struct AnchorCase {
        Rect target;
        Point expected;
    };
    // Each axis is decided by itself. Smaller sides use the middle, which still holds at 160 wide
    // and 72 high; the long sides here use a fixed inset, 24 from the left or 20 from the top. So
    // 400 by 50 gives x 24 but y 25.
    const AnchorCase anchors[] = {
        {Rect(10, 10, 100, 50), {60, 35}},
        {Rect(0, 0, 400, 50), {24, 25}},
        {Rect(0, 0, 30, 300), {15, 20}},
        {Rect(0, 0, 160, 72), {80, 36}},
        {Rect(0, 0, 400, 300), {24, 20}},
    };
    for (const auto& c : anchors) EXPECT_EQ(PointerGeometry::anchor(c.target), c.expected) << c.target.size.width;

    const Rect screen(0, 0, 1000, 800);
    const Size arrow{20, 30};
    const Size label{100, 20};
    struct LabelCase {
        const char* name;
        Point anchor;
        Rect display;
        Point expected;
    };
    // With this arrow the label starts 22 right of and 24 below the anchor. If it would pass the
    // far edge, that axis flips: at x 950, 972 plus 100 exceeds 1000, so 950 minus 100 minus 4
    // gives 846. Clamping comes last: for an anchor at 200 on a display 150 wide, the flip gives
    // 96 and holding it inside gives 50. When the label is wider than the display, the minimum
    // edge wins and x is 0, not -50.
    const LabelCase labels[] = {
        {"preferred", {100, 100}, screen, {122, 124}},
        {"flipped on x", {950, 100}, screen, {846, 124}},
        {"flipped on y", {100, 790}, screen, {122, 764}},
        {"clamped to the minimum", {-50, -100}, screen, {0, 0}},
        {"flipped then clamped", {60, 790}, Rect(0, 0, 150, 800), {0, 764}},
        {"anchor beyond the display, flipped then held inside", {200, 100}, Rect(0, 0, 150, 800), {50, 124}},
        {"label wider than the display", {10, 10}, Rect(0, 0, 50, 800), {0, 34}},
    };
    for (const auto& c : labels) {
        const Point p = PointerGeometry::labelOrigin(c.anchor, arrow, label, c.display);
        EXPECT_EQ(p, c.expected) << c.name << ": " << p.x << "," << p.y;
    }
}

}  // namespace
}  // namespace qel
