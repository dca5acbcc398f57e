#pragma once
// Every display of an interactive capture as one desktop: desktop coordinates are Quartz global points
// minus the desktop's origin (the top-left of the bounding box). Answers which display a point or a
// selection belongs to, and plans how a selection that may span displays becomes one output image
// (`stitch`): the pieces of each display's image and where they land. A selection inside one display
// keeps that display's scale; one that spans displays is rendered at the largest scale among them.

#include <cstdint>
#include <optional>
#include <vector>

#include "Capture/CaptureCoordinates.h"
#include "Capture/SelectionModel.h"

namespace qel {

class CaptureDesktop {
public:
    struct Display {
        std::uint32_t id = 0;
        geometry::Rect quartzFrame;
        std::int64_t pixelWidth = 0;
        std::int64_t pixelHeight = 0;
        double scale() const;
        friend bool operator==(const Display& a, const Display& b);
    };

    struct Piece {
        std::uint32_t displayID = 0;
        geometry::Rect source;       // in the display's image pixels
        geometry::Rect destination;  // in the output image's pixels
        friend bool operator==(const Piece& a, const Piece& b);
    };

    struct Stitch {
        double scale = 1;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::vector<Piece> pieces;
        geometry::AffineTransform transform;  // desktop points to output pixels
        friend bool operator==(const Stitch&, const Stitch&) = default;
    };

    explicit CaptureDesktop(const geometry::Rect& quartzBounds);

    geometry::Point origin;
    geometry::Size size;
    const std::vector<Display>& displays() const { return displays_; }

    // Replaces any display with the same id, appending the new one.
    void add(const Display& display);
    std::optional<Display> display(std::uint32_t id) const;

    geometry::Rect bounds() const;
    double maxScale() const;
    geometry::Rect frame(const Display& display) const;
    // The selection geometry over the whole desktop, one display per display in order.
    SelectionModel selectionModel() const;
    geometry::Rect desktopRect(const geometry::Rect& quartz) const;
    geometry::Point desktopPoint(geometry::Point quartz) const;
    geometry::Rect quartzRect(const geometry::Rect& desktop) const;
    geometry::Point quartzPoint(geometry::Point desktop) const;
    std::vector<geometry::Rect> targets(const std::vector<geometry::Rect>& quartz) const;

    std::optional<Display> displayContaining(geometry::Point desktop) const;
    std::vector<Display> displaysOverlapping(const geometry::Rect& desktop) const;
    // The display with the largest share of the selection (earlier wins ties), else the one under its centre.
    std::optional<Display> primary(const geometry::Rect& selection) const;
    // None when no display lies under the selection, it is below one output pixel, or a pixel size does
    // not fit 64 bits.
    std::optional<Stitch> stitch(const geometry::Rect& selection) const;

    friend bool operator==(const CaptureDesktop&, const CaptureDesktop&) = default;

private:
    std::vector<Display> displays_;
};

}  // namespace qel
