/*
 * Holds the decision and layout rules for a pointer drawn over a target on screen. A step becomes
 * a `PointerAction`, a `PointerFrame` carries it with a phase, a target and an expiry, and
 * `decide` turns the frame into show, complete, settle, clear or stale. The geometry functions
 * then choose the display, the point to aim at and a place for the label. None of them keeps
 * state: the last sequence, the time and the earlier feedback deadline are passed in by the
 * caller.
 */
#include "Computer/Pointer/PointerOverlay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "platform/text/Characters.h"

namespace qel {

PointerAction PointerAction::from(const ComputerStepWire& step) {
    using S = ComputerStepKind;
    switch (step.kind()) {
    case S::fill:
    case S::setValue: return of(Kind::fill);
    case S::press:
    case S::click: return of(Kind::click);
    case S::scroll: return scroll(std::get<ComputerStepWire::Scroll>(step.value).direction);
    case S::type: return of(Kind::type);
    case S::clear: return of(Kind::clear);
    default: return of(Kind::other);
    }
}

std::size_t PointerKeyHash::operator()(const PointerKey& key) const noexcept {
    const std::size_t a = std::hash<std::string>{}(key.taskId);
    const std::size_t b = std::hash<std::string>{}(key.targetRefId);
    // Mixes the two hashes unevenly. A plain xor would give 0 whenever both ids were equal and the
    // same value when they were swapped.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// The badge is trimmed before it is clipped, so leading spaces do not use up the `badgeLimit`
// graphemes.
PointerFrame::PointerFrame(PointerKey key_, std::string_view taskBadge_, PointerPhase phase_,
                           std::optional<geometry::Rect> targetRect_, bool verified_, time::Instant validUntil_,
                           std::int64_t sequence_, PointerAction action_)
    : key(std::move(key_)),
      taskBadge(text::clipGraphemes(text::trimmingWhitespaceAndNewlines(taskBadge_), badgeLimit)),
      phase(phase_),
      action(action_),
      targetRect(targetRect_),
      verified(verified_),
      validUntil(validUntil_),
      sequence(sequence_) {}

bool operator==(const PointerFrame& a, const PointerFrame& b) {
    const bool rectsEqual = a.targetRect.has_value() == b.targetRect.has_value() &&
                            (!a.targetRect || a.targetRect->equalTo(*b.targetRect));
    return a.key == b.key && a.taskBadge == b.taskBadge && a.phase == b.phase && a.action == b.action &&
           rectsEqual && a.verified == b.verified && a.validUntil == b.validUntil && a.sequence == b.sequence;
}

namespace PointerFramePolicy {

namespace {

time::Instant plus(time::Instant at, std::chrono::milliseconds d) {
    // Saturate rather than wrap: a far-future instant stays far in the future.
    const std::int64_t ms = d.count();
    // Compares by subtracting from the maximum, because adding first could already overflow. This
    // needs `d` to be zero or more.
    if (at.unixMillis > std::numeric_limits<std::int64_t>::max() - ms) return {std::numeric_limits<std::int64_t>::max()};
    return {at.unixMillis + ms};
}

}  // namespace

PointerDecision decide(const PointerFrame& frame, std::optional<std::int64_t> after, time::Instant now,
                       std::optional<time::Instant> feedbackUntil) {
    // Checked first, so a late frame cannot clear what a newer one put up. A repeated sequence is
    // stale too: after 7, frame 7 is ignored and 8 is considered.
    if (after && frame.sequence <= *after) return PointerDecision::stale();
    // A frame expires at `validUntil` itself, not just after it.
    if (frame.validUntil <= now || !frame.targetRect || !isDrawable(*frame.targetRect)) return PointerDecision::clear();
    switch (frame.phase) {
    case PointerPhase::locating:
    case PointerPhase::dispatching:
    case PointerPhase::typingField:
    case PointerPhase::waiting:
    case PointerPhase::verifying: return PointerDecision::show(frame.validUntil);
    case PointerPhase::done:
        // The hold after completion is cut short by the frame's own expiry, so the pointer never
        // outlasts the frame.
        if (frame.verified) return PointerDecision::complete(std::min(frame.validUntil, plus(now, completionHold)));
        // An unverified finish does not get the completion hold. It stays only while earlier
        // feedback is still running, and is cleared at once if there is none.
        if (feedbackUntil && *feedbackUntil > now) {
            return PointerDecision::settle(std::min(frame.validUntil, *feedbackUntil));
        }
        return PointerDecision::clear();
    case PointerPhase::failed: return PointerDecision::clear();
    }
    return PointerDecision::clear();
}

bool isDrawable(const geometry::Rect& rect) { return rect.isUsable(); }

bool glides(const std::optional<geometry::Rect>& from, const geometry::Rect& to, bool reduceMotion) {
    if (reduceMotion || !from || from->equalTo(to)) return false;
    // Measured between centres, so a change of size alone is a distance of 0 and glides. Longer
    // moves than `glideLimit` do not.
    const double distance = std::hypot(from->midX() - to.midX(), from->midY() - to.midY());
    return distance <= glideLimit;
}

// Counts distinct tasks, not pointers: three keys of one task show no badges, while two keys of
// different tasks do.
bool showsBadges(std::span<const PointerKey> keys) {
    std::set<std::string_view> tasks;
    for (const PointerKey& key : keys) {
        tasks.insert(key.taskId);
        if (tasks.size() >= 2) return true;
    }
    return false;
}

}  // namespace PointerFramePolicy

namespace PointerGeometry {

std::optional<std::size_t> display(const geometry::Rect& target, std::span<const geometry::Rect> displays) {
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const geometry::Rect overlap = displays[i].intersection(target);
        if (overlap.isNull()) continue;
        const double area = overlap.width() * overlap.height();
        // The strict comparison gives a tie to the earlier display, and an overlap of zero area
        // never wins, so a target that only touches a display's edge yields no index.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

geometry::Point anchor(const geometry::Rect& target) {
    const double w = target.width();
    const double h = target.height();
    // A target that fits within `controlSize` is aimed at in its centre. Larger ones are aimed at
    // near the leading edge, and a wide but low one keeps its vertical middle.
    if (w <= controlSize.width && h <= controlSize.height) return {target.midX(), target.midY()};
    // Half the width caps the inset, so the point does not pass the middle of a narrow, tall
    // target: at width 10 it lies at most 5 in.
    const double x = target.minX() + std::min(leadingInset.width, w * 0.5);
    const double y = h <= controlSize.height ? target.midY() : target.minY() + std::min(leadingInset.height, h * 0.5);
    return {x, y};
}

namespace {

double clamp(double value, double minEdge, double maxEdge, double extent) {
    if (value <= minEdge) value = minEdge;
    // When the extent is larger than the space, the upper limit falls back to the lower edge. From
    // 0 to 100, a value of 90 with extent 30 becomes 70, while an extent of 120 gives 0.
    const double upper = maxEdge - extent >= minEdge ? maxEdge - extent : minEdge;
    return std::min(value, upper);
}

}  // namespace

geometry::Point labelOrigin(geometry::Point anchor, geometry::Size arrow, geometry::Size label,
                            const geometry::Rect& display) {
    double x = anchor.x + arrow.width + 2;
    double y = anchor.y + arrow.height * 0.8;
    // Moves the label to the other side of the anchor when it would cross the far edge. With the
    // anchor at 980, an arrow 20 wide, a label 60 wide and an edge at 1000, x starts at 1002,
    // would end at 1062, and so becomes 916.
    if (display.maxX() < x + label.width) x = anchor.x - 4 - label.width;
    if (display.maxY() < y + label.height) y = anchor.y - 6 - label.height;
    // The flipped position may cross the near edge instead, so both axes are clamped at the end.
    return {clamp(x, display.minX(), display.maxX(), label.width),
            clamp(y, display.minY(), display.maxY(), label.height)};
}

}  // namespace PointerGeometry

}  // namespace qel
