/*
 * Joins several displays into one desktop space whose origin is the top-left of the given Quartz
 * bounds, and plans how a selection there is cut from the displays' images. Displays are added
 * first; the queries then walk them in that order, moving each Quartz frame into desktop space
 * through `frame`. `stitch` only computes rectangles and a transform and copies no pixels: each
 * piece pairs a source in one display's pixels with a destination in the output. `selectionModel`
 * hands over the displays as they are at the time of the call.
 */
#include "Capture/CaptureDesktop.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

using geometry::AffineTransform;
using geometry::Point;
using geometry::Rect;

namespace {

double overlapArea(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    // Rectangles apart from each other intersect in a null one, which counts as no area.
    return i.isNull() ? 0 : i.width() * i.height();
}

bool empty(const Rect& r) { return r.isNull() || !(r.width() > 0) || !(r.height() > 0); }

}  // namespace

double CaptureDesktop::Display::scale() const {
    // Taken from the widths alone: 3024 pixels over 1512 points give 2.
    return CaptureCoordinates::pixelScale(static_cast<double>(pixelWidth), quartzFrame.width());
}

bool operator==(const CaptureDesktop::Display& a, const CaptureDesktop::Display& b) {
    return a.id == b.id && sameStoredForm(a.quartzFrame, b.quartzFrame) && a.pixelWidth == b.pixelWidth &&
           a.pixelHeight == b.pixelHeight;
}

bool operator==(const CaptureDesktop::Piece& a, const CaptureDesktop::Piece& b) {
    return a.displayID == b.displayID && sameStoredForm(a.source, b.source) &&
           sameStoredForm(a.destination, b.destination);
}

CaptureDesktop::CaptureDesktop(const Rect& quartzBounds) : origin(quartzBounds.origin), size(quartzBounds.size) {}

void CaptureDesktop::add(const Display& display) {
    // Adding a known id replaces its entry and moves it to the end, which matters where order
    // breaks ties, as in `primary`.
    std::erase_if(displays_, [&](const Display& d) { return d.id == display.id; });
    displays_.push_back(display);
}

std::optional<CaptureDesktop::Display> CaptureDesktop::display(std::uint32_t id) const {
    for (const Display& d : displays_) {
        if (d.id == id) return d;
    }
    return std::nullopt;
}

Rect CaptureDesktop::bounds() const { return Rect(0, 0, size.width, size.height); }

double CaptureDesktop::maxScale() const {
    if (displays_.empty()) return 1;
    double best = displays_.front().scale();
    for (const Display& d : displays_) best = std::max(best, d.scale());
    return best;
}

Rect CaptureDesktop::frame(const Display& display) const { return display.quartzFrame.offsetBy(-origin.x, -origin.y); }
Rect CaptureDesktop::desktopRect(const Rect& quartz) const { return quartz.offsetBy(-origin.x, -origin.y); }
Point CaptureDesktop::desktopPoint(Point quartz) const { return {quartz.x - origin.x, quartz.y - origin.y}; }
Rect CaptureDesktop::quartzRect(const Rect& desktop) const { return desktop.offsetBy(origin.x, origin.y); }
Point CaptureDesktop::quartzPoint(Point desktop) const { return {desktop.x + origin.x, desktop.y + origin.y}; }

std::vector<Rect> CaptureDesktop::targets(const std::vector<Rect>& quartz) const {
    // Treats the whole desktop as a single display, so a target spanning two displays stays one
    // rectangle.
    return CaptureCoordinates::viewTargets(quartz, Rect(origin, size));
}

std::optional<CaptureDesktop::Display> CaptureDesktop::displayContaining(Point desktop) const {
    for (const Display& d : displays_) {
        // Where frames overlap, the display added first answers.
        if (frame(d).contains(desktop)) return d;
    }
    return std::nullopt;
}

std::vector<CaptureDesktop::Display> CaptureDesktop::displaysOverlapping(const Rect& desktop) const {
    std::vector<Display> out;
    for (const Display& d : displays_) {
        if (overlapArea(frame(d), desktop) > 0) out.push_back(d);
    }
    return out;
}

std::optional<CaptureDesktop::Display> CaptureDesktop::primary(const Rect& selection) const {
    const Display* best = nullptr;
    double bestArea = 0;
    for (const Display& d : displays_) {
        const double a = overlapArea(frame(d), selection);
        // Strictly greater, so equal areas keep the earlier display and a selection without area
        // leaves `best` null; its centre then decides.
        if (a > bestArea) {
            best = &d;
            bestArea = a;
        }
    }
    if (best) return *best;
    return displayContaining({selection.midX(), selection.midY()});
}

std::optional<CaptureDesktop::Stitch> CaptureDesktop::stitch(const Rect& r) const {
    const std::vector<Display> ov = displaysOverlapping(r);
    if (ov.size() == 1) {
        const Display& d = ov.front();
        const Rect f = frame(d);
        // The short route needs one display that covers the whole selection. One that hangs over
        // the display's edge goes the general way, where the uncovered part gets no piece but
        // still counts in the output size.
        if (f.intersection(r).equalTo(r.standardized())) {
            const Rect local = r.offsetBy(-f.minX(), -f.minY());
            const double s = d.scale();
            const auto source = CaptureCoordinates::pixelRect(local, s, static_cast<double>(d.pixelWidth),
                                                              static_cast<double>(d.pixelHeight));
            if (!source) return std::nullopt;
            const auto w = numeric::exactInt64(source->width());
            const auto h = numeric::exactInt64(source->height());
            if (!w || !h) return std::nullopt;
            // Desktop to display first, then display to crop. With a display at x = 1000, scale 2
            // and a selection starting at 1100, the point 1100 becomes 100, then 200 - 200 = 0.
            const AffineTransform transform =
                AffineTransform::translation(-f.minX(), -f.minY()).concatenating(CaptureCoordinates::cropTransform(local, s));
            return Stitch{s, *w, *h, {Piece{d.id, *source, Rect(0, 0, source->width(), source->height())}}, transform};
        }
    }
    if (ov.empty()) return std::nullopt;

    // The sharpest display involved sets the output scale, so its pixels are not reduced; pieces
    // from coarser ones are enlarged.
    double scale = ov.front().scale();
    for (const Display& d : ov) scale = std::max(scale, d.scale());
    // Canvas edges are rounded in desktop space, as are the pieces' below. Two displays sharing an
    // edge therefore round it to the same pixel and leave no seam.
    const double cx0 = numeric::roundHalfAwayFromZero(r.minX() * scale);
    const double cy0 = numeric::roundHalfAwayFromZero(r.minY() * scale);
    const double cw = numeric::roundHalfAwayFromZero(r.maxX() * scale) - cx0;
    const double ch = numeric::roundHalfAwayFromZero(r.maxY() * scale) - cy0;
    if (!(cw >= 1) || !(ch >= 1)) return std::nullopt;
    const auto width = numeric::exactInt64(cw);
    const auto height = numeric::exactInt64(ch);
    if (!width || !height) return std::nullopt;

    Stitch out{scale, *width, *height, {}, AffineTransform{scale, 0, 0, scale, -cx0, -cy0}};
    for (const Display& d : ov) {
        const Rect f = frame(d);
        const Rect i = r.intersection(f);
        if (i.isNull()) continue;
        const double dx0 = numeric::roundHalfAwayFromZero(i.minX() * scale);
        const double dy0 = numeric::roundHalfAwayFromZero(i.minY() * scale);
        const double dw = numeric::roundHalfAwayFromZero(i.maxX() * scale) - dx0;
        const double dh = numeric::roundHalfAwayFromZero(i.maxY() * scale) - dy0;
        // A sliver under one pixel is left out instead of failing the whole stitch.
        if (!(dw >= 1) || !(dh >= 1)) continue;
        const Rect local = i.offsetBy(-f.minX(), -f.minY());
        // The source uses the display's own scale, the destination the output's: a part 100 points
        // wide at scale 1 in an output of scale 2 reads 100 pixels and fills 200.
        const double s = d.scale();
        const double sx0 = numeric::roundHalfAwayFromZero(local.minX() * s);
        const double sy0 = numeric::roundHalfAwayFromZero(local.minY() * s);
        const double sw = numeric::roundHalfAwayFromZero(local.maxX() * s) - sx0;
        const double sh = numeric::roundHalfAwayFromZero(local.maxY() * s) - sy0;
        if (!(sw >= 1) || !(sh >= 1)) continue;
        // Shifts the piece to the canvas origin and clips it, so no destination reaches outside
        // the output; the source is likewise held to the captured image.
        const Rect destination = Rect(dx0 - cx0, dy0 - cy0, dw, dh).intersection(Rect(0, 0, cw, ch));
        const Rect source = Rect(sx0, sy0, sw, sh)
                                .intersection(Rect(0, 0, static_cast<double>(d.pixelWidth), static_cast<double>(d.pixelHeight)));
        if (empty(destination) || empty(source)) continue;
        out.pieces.push_back(Piece{d.id, source, destination});
    }
    return out;
}

SelectionModel CaptureDesktop::selectionModel() const {
    std::vector<SelectionModel::Display> out;
    out.reserve(displays_.size());
    // Frames are passed in desktop space, matching `bounds()`, and each keeps its own scale.
    for (const Display& d : displays_) out.emplace_back(frame(d), d.scale());
    return SelectionModel(bounds(), std::move(out));
}

}  // namespace qel
