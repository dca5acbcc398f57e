/*
 * Rules for moving a refused step to the foreground, and for the deliveries a step can be offered.
 * `takes` judges one refused step, `allows` the request around it, and `quietWait` how long to
 * hold off; `delivery` combines the kind set with `reaches`, which asks the route policy about the
 * target's toolkit. The functions share only two constant sets and change no state.
 */
#include "Computer/Foreground/ForegroundPolicy.h"

#include "Computer/Native/NativeRoutePolicy.h"

namespace qel::ForegroundPolicy {

namespace {

using Kind = ComputerStepKind;

// A drag counts when either end is an image point. A type step without a locator does not count,
// and neither does a kind not tested here.
bool aimsAtImage(const ComputerStepWire& step) {
    if (const auto* click = std::get_if<ComputerStepWire::Click>(&step.value)) return click->locator.isImagePoint();
    if (const auto* type = std::get_if<ComputerStepWire::Type>(&step.value)) {
        return type->locator && type->locator->isImagePoint();
    }
    if (const auto* drag = std::get_if<ComputerStepWire::Drag>(&step.value)) {
        return drag->from.isImagePoint() || drag->to.isImagePoint();
    }
    return false;
}

}  // namespace

const std::set<ComputerStepKind>& kinds() {
    static const std::set<ComputerStepKind> set{Kind::click, Kind::key, Kind::type, Kind::drag};
    return set;
}

const std::set<ComputerRefusalReason>& lifted() {
    using R = ComputerRefusalReason;
    static const std::set<ComputerRefusalReason> set{R::noRoute, R::keyUnavailable, R::textUnavailable,
                                                     R::menuUnavailable, R::dragAndDrop};
    return set;
}

// A grant rules the foreground out even when the envelope allows it and is attended.
bool allows(const ExecutionEnvelopeWire& envelope) {
    return envelope.foregroundAllowed && !envelope.unattended && !envelope.grantRef;
}

bool takes(const ComputerStepWire& step, ComputerErrorCode refused, std::optional<ComputerRefusalReason> reason,
           bool mayHaveDispatched) {
    if (refused != ComputerErrorCode::noBackgroundRoute) return false;
    if (mayHaveDispatched) return false;
    // A refusal that carries no reason is not retried, since nothing shows that the foreground
    // would lift it.
    if (!reason || !lifted().contains(*reason)) return false;
    if (!kinds().contains(step.kind())) return false;
    if (aimsAtImage(step)) return false;
    if (const auto* click = std::get_if<ComputerStepWire::Click>(&step.value)) {
        if (click->button == ComputerStepWire::ClickButton::right) return false;
    }
    return true;
}

// All routes listed for a kind must be allowed, not just one. Typing needs keys as well as text
// because newlines in the text are typed as the return key.
bool reaches(ComputerStepKind kind, DriverToolkit toolkit) {
    std::vector<DriverRoute> needs;
    switch (kind) {
    case Kind::click: needs = {DriverRoute::pointer}; break;
    case Kind::key: needs = {DriverRoute::keys}; break;
    case Kind::type: needs = {DriverRoute::text, DriverRoute::keys}; break;
    case Kind::drag: needs = {DriverRoute::drag}; break;
    default: return false;
    }
    const NativeRoutePolicy policy = NativeRoutePolicy::withEvents();
    for (const DriverRoute route : needs) {
        if (!policy.allows(route, toolkit)) return false;
    }
    return true;
}

std::optional<Duration> quietWait(std::optional<MonotonicInstant> lastActivity, MonotonicInstant now) {
    if (!lastActivity) return std::nullopt;
    // Saturating: an activity at the clock's far end must not wrap the sum.
    const auto room = MonotonicInstant::max() - *lastActivity;
    // `room` is what is left before the clock's maximum; with less than the quiet period left, the
    // end is pinned to that maximum.
    const MonotonicInstant end = room < std::chrono::duration_cast<Duration>(quiet) ? MonotonicInstant::max()
                                                                                      : *lastActivity + quiet;
    // With the last activity at 10.0 s and a quiet period of 1 s, the end is 11.0 s: at 10.3 s the
    // wait is 0.7 s, and from 11.0 s on there is none.
    if (now < end) return end - now;
    return std::nullopt;
}

std::vector<ComputerDelivery> delivery(ComputerStepKind kind, bool background, bool foreground, bool postsEvents,
                                       DriverToolkit toolkit) {
    std::vector<ComputerDelivery> out;
    if (background) out.push_back(ComputerDelivery::background);
    // Background was pushed first, so foreground comes second when both apply; the result is empty
    // when neither does.
    if (foreground && postsEvents && kinds().contains(kind) && reaches(kind, toolkit)) {
        out.push_back(ComputerDelivery::foreground);
    }
    return out;
}

}  // namespace qel::ForegroundPolicy
