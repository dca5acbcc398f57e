/*
 * Checks how a target rectangle in screen points ends up in a picture of the captured window.
 * MonitorPointerMapping::map takes a snapshot (target, window frame, expiry), the live window
 * frame, the geometry of the captured buffer, the picture size and the current time, and answers
 * with either a rectangle or one cleared reason. Two tests feed it ordinary and boundary values;
 * the last covers a separate step, in which decoded geometry and a target reference become an
 * observation.
 */
#include "Computer/Monitor/MonitorPointerMapping.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/json/Record.h"

namespace qel {
namespace {

using geometry::Rect;
using geometry::Size;
using MonitorPointerMapping::Cleared;
using MonitorPointerMapping::Outcome;

// Ordered comparisons with NaN are false, so a test such as "width <= 0" alone would let it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Passed to map as the current time. A snapshot expiring at kNow itself is already stale; one
// expiring at kLater is not.
const time::Instant kNow{5'000};
const time::Instant kLater{6'000};

// A 400 × 300 window captured at 2 pixels per point into an 800 × 600 buffer.
MonitorFrameGeometry retina() { return {Rect(0, 0, 400, 300), 1, 2, {800, 600}}; }
const Rect kWindow(100, 100, 400, 300);

// Relies on an Outcome holding a target whenever cleared is empty; a cleared reason prints as its
// enum number.
std::string show(const Outcome& o) {
    if (o.cleared) return "cleared " + std::to_string(static_cast<int>(*o.cleared));
    const Rect& r = *o.target;
    return "(" + std::to_string(r.minX()) + ", " + std::to_string(r.minY()) + ", " + std::to_string(r.width()) + ", " +
           std::to_string(r.height()) + ")";
}

TEST(MonitorPointerMapping, Map) {
    struct Case {
        const char* name;
        MonitorPointerSnapshot snapshot;
        std::optional<Rect> live;
        std::optional<MonitorFrameGeometry> frame;
        Size picture;
        Outcome expected;
    };
    // Within the window this target starts at 150 - 100 = 50 and 130 - 100 = 30. Picture and
    // window have the same size, so nothing is scaled.
    const MonitorPointerSnapshot target{Rect(150, 130, 40, 20), kWindow, kLater};
    // Where two reasons apply, the row fixes which one is reported: a bad target before staleness,
    // a resize before a move. A tolerated move still shifts the result, because the live frame is
    // the origin: 150 - 101 = 49. In the low density row the content is 199 × 150 pixels; doubled
    // to fit 400 × 300 it leaves 1 point on each side, so x = 1 + 25 × 2 = 51. In the last row the
    // target starts at 250 × 2 = 500 pixels, past the buffer's 400.
    const Case cases[] = {
        {"maps", target, kWindow, retina(), {400, 300}, Outcome::of(Rect(50, 30, 40, 20))},
        {"stale at its own moment", {Rect(150, 130, 40, 20), kWindow, kNow}, kWindow, retina(), {400, 300},
         Outcome::clearedFor(Cleared::stale)},
        {"zero-width target outranks staleness", {Rect(150, 130, 0, 20), kWindow, kNow}, kWindow, retina(), {400, 300},
         Outcome::clearedFor(Cleared::invalidTarget)},
        {"unusable window frame", {Rect(150, 130, 40, 20), Rect(kNaN, 0, 1, 1), kLater}, kWindow, retina(), {400, 300},
         Outcome::clearedFor(Cleared::invalidTarget)},
        {"window gone", target, std::nullopt, retina(), {400, 300}, Outcome::clearedFor(Cleared::windowGone)},
        {"live frame unusable", target, Rect(100, 100, 0, 300), retina(), {400, 300},
         Outcome::clearedFor(Cleared::windowGone)},
        {"moved by exactly the tolerance", target, kWindow.offsetBy(1, 0), retina(), {400, 300},
         Outcome::of(Rect(49, 30, 40, 20))},
        {"moved by more", target, kWindow.offsetBy(1.5, 0), retina(), {400, 300},
         Outcome::clearedFor(Cleared::windowMoved)},
        {"moved and resized", target, Rect(120, 100, 380, 300), retina(), {400, 300},
         Outcome::clearedFor(Cleared::windowResized)},
        {"no frame", target, kWindow, std::nullopt, {400, 300}, Outcome::clearedFor(Cleared::noFrame)},
        {"zero content scale", target, kWindow, MonitorFrameGeometry{Rect(0, 0, 400, 300), 0, 2, {800, 600}},
         {400, 300}, Outcome::clearedFor(Cleared::invalidFrame)},
        {"content outside the buffer", target, kWindow, MonitorFrameGeometry{Rect(500, 0, 400, 300), 1, 2, {800, 600}},
         {400, 300}, Outcome::clearedFor(Cleared::invalidFrame)},
        {"frame of another size", target, kWindow, MonitorFrameGeometry{Rect(0, 0, 397, 300), 1, 2, {800, 600}},
         {400, 300}, Outcome::clearedFor(Cleared::frameMismatch)},
        {"low density tolerates more", target, kWindow, MonitorFrameGeometry{Rect(0, 0, 398, 300), 1, 0.5, {800, 600}},
         {400, 300}, Outcome::of(Rect(51, 30, 40, 20))},
        {"no room", target, kWindow, retina(), {0, 300}, Outcome::clearedFor(Cleared::noRoom)},
        {"no room for NaN", target, kWindow, retina(), {400, kNaN}, Outcome::clearedFor(Cleared::noRoom)},
        {"wholly outside the window", {Rect(600, 130, 40, 20), kWindow, kLater}, kWindow, retina(), {400, 300},
         Outcome::clearedFor(Cleared::outsideWindow)},
        {"partly outside is clipped to the window", {Rect(80, 90, 40, 20), kWindow, kLater}, kWindow, retina(),
         {400, 300}, Outcome::of(Rect(0, 0, 20, 10))},
        {"inside the window but not in the buffer", {Rect(350, 130, 40, 20), kWindow, kLater}, kWindow,
         MonitorFrameGeometry{Rect(0, 0, 400, 300), 1, 2, {400, 600}}, {400, 300},
         Outcome::clearedFor(Cleared::outsideWindow)},
    };
    for (const Case& c : cases) {
        const Outcome o = MonitorPointerMapping::map(c.snapshot, c.live, c.frame, c.picture, kNow);
        EXPECT_EQ(o, c.expected) << c.name << ": " << show(o);
    }
}

TEST(MonitorPointerMapping, LetterboxAndTolerance) {
    // A visible part of 1000 × 500 pixels in a 500 × 500 picture: scale 0.5, 125 points above and below.
    const MonitorFrameGeometry wide{Rect(0, 0, 1000, 500), 1, 1, {1000, 500}};
    // Expected position: 100 × 0.5 = 50 across and 100 × 0.5 + 125 = 175 down.
    const MonitorPointerSnapshot s{Rect(100, 100, 200, 100), Rect(0, 0, 1000, 500), kLater};
    EXPECT_EQ(MonitorPointerMapping::map(s, Rect(0, 0, 1000, 500), wide, {500, 500}, kNow),
              Outcome::of(Rect(50, 175, 100, 50)));

    // The frame may differ from the window by 2 / pixelsPerPoint points, at least 1.
    const auto mismatch = [&](double scaleFactor, double contentWidth) {
        // The buffer is large enough for the content at both scale factors (399 × 4 = 1596
        // pixels), so the difference from the 400-point window width decides the answer.
        const MonitorFrameGeometry f{Rect(0, 0, contentWidth, 300), 1, scaleFactor, {5000, 5000}};
        const MonitorPointerSnapshot t{Rect(110, 110, 10, 10), kWindow, kLater};
        return MonitorPointerMapping::map(t, kWindow, f, {100, 100}, kNow) == Outcome::clearedFor(Cleared::frameMismatch);
    };
    // 2 / 4 = 0.5 is raised to the minimum of 1, while 2 / 0.5 = 4 is used as it is. A difference
    // equal to the tolerance passes.
    EXPECT_FALSE(mismatch(4, 399));    // tolerance 1.0
    EXPECT_TRUE(mismatch(4, 398.9));
    EXPECT_FALSE(mismatch(0.5, 396));  // tolerance 4.0
    EXPECT_TRUE(mismatch(0.5, 395.9));
}

TEST(MonitorPointerObservation, FromGeometry) {
    const auto geometry = [](const char* json) { return json::decode<ComputerGeometryWire>(json); };
    TargetRefWire withWindow;
    withWindow.native = TargetRefWire::Native{12, "s", 77};
    TargetRefWire withoutWindow;
    withoutWindow.native = TargetRefWire::Native{12, "s", std::nullopt};
    const auto screen = geometry(R"({"kind":"screen","displayId":1,"rect":{"x":1,"y":2,"width":3,"height":4}})");

    const auto observed = MonitorPointerObservation::from(screen, withWindow);
    ASSERT_TRUE(observed.has_value());
    EXPECT_EQ(*observed, (MonitorPointerObservation{Rect(1, 2, 3, 4), 77}));
    // An observation needs both a rectangle and a window id; lacking either gives none.
    EXPECT_FALSE(MonitorPointerObservation::from(screen, withoutWindow));
    EXPECT_FALSE(MonitorPointerObservation::from(screen, TargetRefWire{}));
    EXPECT_FALSE(MonitorPointerObservation::from(std::nullopt, withWindow));
    EXPECT_FALSE(MonitorPointerObservation::from(geometry(R"({"kind":"unavailable"})"), withWindow));
}

}  // namespace
}  // namespace qel
