/*
 * Feeds synthetic pen strokes to a classifier that turns a rough drawing into a clean shape, or
 * returns nothing when no shape fits. Strokes that come back near their start can become a
 * rectangle or an ellipse, and open ones a line, with a bend if they curve. The negative cases
 * matter as much, since a wrong match would replace what the user drew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Capture/AnnotationSmartShape.h"

namespace qel {
namespace {

using S = AnnotationShape;
namespace SS = AnnotationSmartShape;

// Walks the four sides in order. The first three loops stop short of their corner because the next
// one begins there, and the last runs to its end to close the stroke at (0, 0). With 10 per side
// that makes 41 points; perSide must be positive.
std::vector<Point> square(double side, int perSide) {
    std::vector<Point> out;
    for (int i = 0; i < perSide; ++i) out.push_back({side * i / perSide, 0});
    for (int i = 0; i < perSide; ++i) out.push_back({side, side * i / perSide});
    for (int i = 0; i < perSide; ++i) out.push_back({side - side * i / perSide, side});
    for (int i = 0; i <= perSide; ++i) out.push_back({0, side - side * i / perSide});
    return out;
}

// The centre is (r, r), so the bounds start at the origin. The inclusive loop repeats the first
// point, up to rounding, to close the stroke.
std::vector<Point> circle(double r, int samples) {
    std::vector<Point> out;
    for (int i = 0; i <= samples; ++i) {
        const double t = 2 * std::numbers::pi * i / samples;
        out.push_back({r + r * std::cos(t), r + r * std::sin(t)});
    }
    return out;
}

TEST(AnnotationSmartShape, ClosedStrokes) {
    const auto rect = SS::classify(square(100, 10));
    ASSERT_TRUE(rect);
    ASSERT_TRUE(rect->as<S::Rectangle>());
    EXPECT_TRUE(rect->as<S::Rectangle>()->rect.equalTo(Rect(0, 0, 100, 100)));
    const auto round = SS::classify(circle(50, 40));
    ASSERT_TRUE(round);
    EXPECT_TRUE(round->as<S::Ellipse>());

    // An out-and-back stroke 200 long and 10 high ends close to its start, yet it must not become
    // a box, an ellipse or a line.
    std::vector<Point> flat;
    for (int i = 0; i <= 20; ++i) flat.push_back({200.0 * i / 20, 0});
    for (int i = 0; i <= 20; ++i) flat.push_back({200 - 200.0 * i / 20, 10});
    EXPECT_FALSE(SS::classify(flat));
}

TEST(AnnotationSmartShape, OpenStrokes) {
    // The wobble peaks at 6 over a chord of 300, or 2 percent, and must still give a line without
    // a bend.
    std::vector<Point> straight;
    for (int i = 0; i < 200; ++i) straight.push_back({300.0 * i / 199, 6 * std::sin(std::numbers::pi * i / 199)});  // strays 6
    const auto line = SS::classify(straight);
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->as<S::Line>());
    EXPECT_FALSE(line->as<S::Line>()->bend);

    std::vector<Point> arc;  // a parabola through (150, 60) over the chord (0,0)-(300,0)
    for (int i = 0; i <= 20; ++i) {
        const double x = 300.0 * i / 20;
        arc.push_back({x, 60 * (1 - std::pow((x - 150) / 150, 2))});
    }
    const auto bent = SS::classify(arc);
    ASSERT_TRUE(bent);
    ASSERT_TRUE(bent->as<S::Line>());
    ASSERT_TRUE(bent->as<S::Line>()->bend);
    // The curve's middle is 60 above the chord, so its control point has to be twice as high.
    EXPECT_NEAR(bent->as<S::Line>()->bend->y, 120, 1e-9);

    // This stroke is perfectly straight and 400 long, so only its sample count can rule it out.
    EXPECT_FALSE(SS::classify({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}}));  // five samples
    EXPECT_FALSE(SS::classify({{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}, {25, 0}}));  // too short
    EXPECT_FALSE(SS::classify({{0, 0}, {50, 40}, {100, 0}, {150, 40}, {200, 0}, {250, 40}, {300, 0}}));  // 7 samples, not straight
}

}  // namespace
}  // namespace qel
