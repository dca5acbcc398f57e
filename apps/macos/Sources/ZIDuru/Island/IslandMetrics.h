#pragma once
// The island's numbers: its canvas (the fixed transparent window in which the capsule or card moves),
// where the window goes for an anchor, the shell metrics of the capsule and cards, the capsule's text
// limits and the answer card's heights. Points as doubles. Canvas coordinates start at the top-left
// with y downward; window origins are screen points with y upward. Each card adds its own metrics to
// this namespace in its own header.

#include <cstdint>
#include <optional>

#include "Windows/ScreenGeometry.h"
#include "platform/geometry/Geometry.h"

namespace qel::IslandMetrics {

inline constexpr WindowSize canvas() { return {808, 552}; }
inline constexpr WindowSize maxShape{640, 400};
inline constexpr double inset = 64;
inline constexpr double capsuleHeight = 36;
inline constexpr double padding = 4;
inline constexpr double gap = 2;
inline constexpr double controlSide = 28;
inline constexpr double gripWidth = 16;
inline constexpr double glyphSide = 16;
inline constexpr double meterWidth = 36;
inline constexpr double meterHeight = 4;
inline constexpr double maxCommandWidth = 300;
inline constexpr double maxSummaryWidth = 220;
inline constexpr double maxMessageWidth = 420;
inline constexpr int maxMessageLines = 2;
inline constexpr double minCommandWidth = 64;
inline constexpr double minSummaryWidth = 48;
inline constexpr double minMessageWidth = 160;
inline constexpr double cardRadius = 18;
inline constexpr double cardPadding = 6;
inline constexpr double minCardWidth = 300;
inline constexpr double maxCardWidth = 560;
inline constexpr double headerHeight = 28;
inline constexpr double filterHeight = 28;
inline constexpr double footerHeight = 32;
inline constexpr double sectionGap = 4;
inline constexpr double rowHeight = 28;
inline constexpr double rowGap = 2;
inline constexpr double rowRadius = 8;
inline constexpr double rowPadding = 8;
inline constexpr int maxVisibleRows = 8;
inline constexpr double grabberStrip = 16;
inline constexpr double grabberWidth = 36;
inline constexpr double grabberHeight = 5;
inline constexpr double grabberHitWidth = 96;
inline constexpr double resultPadding = 22;
inline constexpr double shellAnswerMinimum = 26;

// The answer card.
inline constexpr double resultTextWidth = 548;
inline constexpr int maxNoteLines = 2;
inline constexpr double noteGap = 2;

// The largest widths the capsule's three texts may take.
struct CapsuleLimits {
    double command = maxCommandWidth;
    double summary = maxSummaryWidth;
    double message = maxMessageWidth;
    // The texts give up `overflow` in a fixed order (summary, command, message), each down to its
    // minimum; an absent text keeps its maximum; what remains after the message is ignored.
    static CapsuleLimits fitting(double overflow, std::optional<double> command, std::optional<double> summary,
                                 std::optional<double> message);
    friend bool operator==(const CapsuleLimits&, const CapsuleLimits&) = default;
};

// The computed layout of a card with a media box, an answer slot, notes and quick asks; built by the
// long-screenshot and recording cards. `contentHeight` may exceed `size.height` when the card does not fit.
class ShellCardLayout {
public:
    ShellCardLayout(WindowSize size, WindowSize media, double answerSlotHeight, double notesHeight,
                    double quickAsksHeight, double contentHeight)
        : size_(size), media_(media), answerSlotHeight_(answerSlotHeight), notesHeight_(notesHeight),
          quickAsksHeight_(quickAsksHeight), contentHeight_(contentHeight) {}
    WindowSize size() const { return size_; }
    WindowSize media() const { return media_; }
    double answerSlotHeight() const { return answerSlotHeight_; }
    double notesHeight() const { return notesHeight_; }
    double quickAsksHeight() const { return quickAsksHeight_; }
    double contentHeight() const { return contentHeight_; }
    friend bool operator==(const ShellCardLayout&, const ShellCardLayout&) = default;

private:
    WindowSize size_;
    WindowSize media_;
    double answerSlotHeight_;
    double notesHeight_;
    double quickAsksHeight_;
    double contentHeight_;
};

struct CanvasShift {
    double x = 0;
    double y = 0;
    friend bool operator==(const CanvasShift&, const CanvasShift&) = default;
};

// max(808, ceil(width x 1.06 + 128)) by max(552, ceil(height x 1.06 + 128)).
WindowSize canvas(WindowSize fitting);
// The larger width and the larger height.
WindowSize canvas(WindowSize a, WindowSize b);
// Where the standard canvas lies in a larger one: centred across (the half floored), flush at the bottom.
CanvasShift canvasShift(WindowSize canvas);
// The window's bottom-left corner that puts the resting shape's bottom-centre at the anchor.
geometry::Point windowOrigin(WindowSize canvas, geometry::Point anchor);
// A shape's resting rectangle in the standard canvas: centred across, its bottom edge 64 above the bottom.
geometry::Rect rest(WindowSize size);
double corner(WindowSize size, bool card);

double cardWidth(double ideal);
// Header (and filter) + list + gap + footer; the list shows 1 to 8 rows.
double cardHeight(std::int64_t rows, bool filter);
double rowsHeight(std::int64_t count);

double answerCardHeight(double note, double answer, double footer);
// The height left for the answer text in the tallest card.
double answerRoom(double note, double footer);

}  // namespace qel::IslandMetrics
