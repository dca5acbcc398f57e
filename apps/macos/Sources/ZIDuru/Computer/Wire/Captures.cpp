/*
 * Turns raw platform measurements into capture records that keep to the header's bounds.
 * Rectangles pass through one cleaning step, shared by captures and text boxes, while each builder
 * either mends a value or returns nothing. Captures check their scale and ids before any field is
 * filled.
 */
#include "Computer/Wire/Captures.h"

#include <algorithm>
#include <cmath>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/WireClip.h"

namespace qel {

namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// A ComputerRectWire is a plain aggregate that callers can fill directly, so it goes through
// fromRect again; a rectangle already cleaned comes out unchanged.
ComputerRectWire sanitized(const ComputerRectWire& r) { return ComputerRectWire::fromRect(r.x, r.y, r.width, r.height); }

}  // namespace

ComputerRectWire ComputerRectWire::fromRect(double x, double y, double width, double height) {
    // For example, (10, 20, -30, infinity) becomes x 10, y 20, width 30, height 0; the origin
    // isn't shifted for a negative width.
    return {finiteOrZero(x), finiteOrZero(y), finiteOrZero(std::fabs(width)), finiteOrZero(std::fabs(height))};
}

std::optional<ComputerCaptureWire> ComputerCaptureWire::make(std::string id, std::optional<std::string> surfaceRefId,
                                                             ComputerImageMime mime, std::int64_t width,
                                                             std::int64_t height, double scale,
                                                             const ComputerRectWire& frame,
                                                             const std::optional<ComputerRectWire>& crop,
                                                             time::Instant capturedAt,
                                                             std::optional<time::Instant> expiresAt) {
    // NaN fails the comparison and infinity fails isfinite, so both are refused along with 0 and
    // negatives.
    if (!(scale > 0 && std::isfinite(scale))) return std::nullopt;
    // The id checks must stay above the moves below, which empty the parameters they read.
    if (!ComputerWireKind::matches(id, ComputerWireKind::reference)) return std::nullopt;
    if (surfaceRefId && !ComputerWireKind::matches(*surfaceRefId, ComputerWireKind::reference)) return std::nullopt;
    ComputerCaptureWire out;
    out.id = std::move(id);
    out.surfaceRefId = std::move(surfaceRefId);
    out.mime = mime;
    out.width = width < 1 ? 1 : width;
    out.height = height < 1 ? 1 : height;
    out.scale = scale;
    out.frame = sanitized(frame);
    if (crop) out.crop = sanitized(*crop);
    out.capturedAt = ComputerWireCoding::timestamp(capturedAt);
    if (expiresAt) out.expiresAt = ComputerWireCoding::timestamp(*expiresAt);
    return out;
}

std::optional<ComputerTextBoxWire> ComputerTextBoxWire::make(std::string_view text, const ComputerRectWire& rect,
                                                             std::optional<double> confidence) {
    if (text.empty()) return std::nullopt;
    ComputerTextBoxWire out;
    out.text = wireClipped(text, maxText);
    out.rect = sanitized(rect);
    // NaN has to be filtered first, because std::clamp would hand it back unchanged; 1.7 becomes 1
    // and -0.2 becomes 0.
    if (confidence && !std::isnan(*confidence)) out.confidence = std::clamp(*confidence, 0.0, 1.0);
    return out;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerRectWire>;
template struct json::Codec<ComputerCaptureWire>;
template struct json::Codec<ComputerTextBoxWire>;
template struct json::Codec<ComputerCaptureRegionWire>;

}  // namespace qel
