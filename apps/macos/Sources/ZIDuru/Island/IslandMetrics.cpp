/*
 * Turns measured content sizes into the island's canvas, card and text dimensions. Capsule texts
 * surrender width one after another from a shared overflow. Resting shapes are placed in the
 * standard canvas, while the shift and window origin make up for a larger one, so the shape stays
 * at its anchor.
 */
#include "Island/IslandMetrics.h"

#include <algorithm>
#include <cmath>

namespace qel::IslandMetrics {

namespace {

// One text's share of the overflow; `h` is what is still to be given up.
double giveUp(std::optional<double> width, double minimum, double maximum, double& h) {
    if (!width) return maximum;
    // A text already under its minimum gives up nothing. For an overflow of 100, a summary of 120
    // gives 72 and stops at 48, leaving 28, which cuts a command of 200 to 172.
    const double take = std::min(std::max(*width - minimum, 0.0), h);
    const double limit = std::floor(*width - take);
    h = h - take;
    return limit;
}

double head(double note) { return note > 0 ? note + 2 + 50 + 8 : 58; }

}  // namespace

CapsuleLimits CapsuleLimits::fitting(double overflow, std::optional<double> command, std::optional<double> summary,
                                     std::optional<double> message) {
    double h = overflow > 0 ? overflow : 0;
    CapsuleLimits out;
    out.summary = giveUp(summary, minSummaryWidth, maxSummaryWidth, h);
    out.command = giveUp(command, minCommandWidth, maxCommandWidth, h);
    out.message = giveUp(message, minMessageWidth, maxMessageWidth, h);
    return out;
}

WindowSize canvas(WindowSize fitting) {
    const WindowSize standard = canvas();
    // A shape of 640 by 400 needs 807 by 552 and so keeps the standard canvas.
    return {std::max(standard.width, std::ceil(fitting.width * 1.06 + 128)),
            std::max(standard.height, std::ceil(fitting.height * 1.06 + 128))};
}

WindowSize canvas(WindowSize a, WindowSize b) { return {std::max(a.width, b.width), std::max(a.height, b.height)}; }

CanvasShift canvasShift(WindowSize c) { return {std::floor((c.width - 808) * 0.5), c.height - 552}; }

geometry::Point windowOrigin(WindowSize c, geometry::Point anchor) {
    // 404 is half the standard width; the floored half excess must match canvasShift, or the shape
    // would sit sideways of its anchor.
    return {anchor.x - 404 - std::floor((c.width - 808) * 0.5), anchor.y - 64};
}

geometry::Rect rest(WindowSize size) {
    return {std::floor((808 - size.width) * 0.5), 488 - size.height, size.width, size.height};
}

double corner(WindowSize size, bool card) { return card ? cardRadius : size.height * 0.5; }

double cardWidth(double ideal) { return std::min(maxCardWidth, std::max(minCardWidth, std::ceil(ideal))); }

double cardHeight(std::int64_t rows, bool filter) {
    const double top = filter ? 72 : 40;
    double list = rowHeight;
    if (rows >= 2) {
        const double n = static_cast<double>(std::min<std::int64_t>(rows, maxVisibleRows));
        list = n * 28 + (n - 1) * 2;
    }
    return top + list + 4 + 32;
}

double rowsHeight(std::int64_t count) {
    const double n = static_cast<double>(std::max<std::int64_t>(count, 0));
    return n * 28 + std::max(n - 1, 0.0) * 2;
}

double answerCardHeight(double note, double answer, double footer) {
    return std::min(400.0, std::ceil(std::max(32.0, footer) + head(note) + std::max(answer, 0.0)));
}

// With no note and a footer of at most 32, 400 - (32 + 58) leaves 310, the answer height that
// brings answerCardHeight just to its cap.
double answerRoom(double note, double footer) { return 400 - (std::max(32.0, footer) + head(note)); }

}  // namespace qel::IslandMetrics
