/*
 * Builds the ladder for each kind of step. A step function makes a Builder, offers it primitive
 * sequences in order of preference and closes with finish, which adds the fallback refusal and the
 * window's placement. The step functions test what the element supports, while the Builder asks
 * the facts whether each primitive's route is open. refusalAfter later reads the finished ladder
 * to choose what to report. Everything here computes on the values passed in and sends nothing to
 * the driver.
 */
#include "Computer/Native/NativeRoutePlan.h"

#include <algorithm>
#include <limits>
#include <set>

#include "Computer/Native/NativeKeyChord.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

using R = DriverRoute;
using Why = ComputerRefusalReason;
using Direction = ComputerStepWire::ScrollDirection;

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Collects the rungs of one ladder. It keeps a reference to the facts, which must outlive it, and
// the order of the offer calls becomes the order of the rungs.
class Builder {
public:
    explicit Builder(const NativeRouteFacts& facts) : facts_(facts) {}

    void offer(DriverRoute route, std::vector<DriverPrimitive> primitives) {
        bool scope = false;
        for (const DriverPrimitive& primitive : primitives) {
            // Each primitive is checked on its own route, not the rung's. A text rung that starts
            // with a pointer click is therefore dropped when the pointer route is closed, and the
            // reason is filed under text.
            if (const auto why = facts_.exclusion(primitive.route())) {
                ladder_.excluded.try_emplace(route, *why);  // the first reason stays
                return;
            }
            scope = scope || NativeRoutePolicy::opensKeyScope(primitive.route());
        }
        ladder_.rungs.push_back(NativeRung{route, std::move(primitives), scope});
    }

    NativeLadder finish(ComputerRefusalReason refusal) {
        ladder_.refusal = refusal;
        ladder_.placement = facts_.placement;
        // A member is not moved implicitly on return, hence the explicit move. It empties the
        // builder, so finish must be the last call.
        return std::move(ladder_);
    }

private:
    const NativeRouteFacts& facts_;
    NativeLadder ladder_;
};

Why pointerRefusalOr(const NativeRouteFacts& facts, Why otherwise) {
    return NativeRoutePolicy::pointerRefusal(facts.toolkit).value_or(otherwise);
}

// These names are compared exactly with the element's actions. scroll and scrollArea share them,
// so an area found for a direction also passes scroll's check for that direction.
std::string_view pageAction(Direction direction) {
    switch (direction) {
    case Direction::up: return "ScrollUpByPage";
    case Direction::down: return "ScrollDownByPage";
    case Direction::left: return "ScrollLeftByPage";
    case Direction::right: return "ScrollRightByPage";
    }
    return {};
}

DriverScrollKind pageKind(Direction direction) {
    switch (direction) {
    case Direction::up: return DriverScrollKind::pageUp;
    case Direction::down: return DriverScrollKind::pageDown;
    case Direction::left: return DriverScrollKind::pageLeft;
    case Direction::right: return DriverScrollKind::pageRight;
    }
    return DriverScrollKind::pageDown;
}

// An element without a frame counts as zero, so it loses to any candidate with a visible extent.
double area(const DriverElement& element) {
    if (!element.frame) return 0;
    return element.frame->width * element.frame->height;
}

}  // namespace

ComputerRefusalReason NativeLadder::refusalAfter(std::optional<ComputerRefusalReason> last) const {
    // A noRoute from the driver says nothing new, so the ladder's own refusal is kept in that
    // case.
    Why r = (last && *last != Why::noRoute) ? *last : refusal;
    const bool lostToPlacement = std::any_of(excluded.begin(), excluded.end(), [](const auto& entry) {
        return entry.second == NativeRouteExclusion::placement;
    });
    // Example: on another Space a click's press rung ends in noRoute and its pointer rung was
    // excluded for placement, so offSpace is reported. Had the driver answered hover, which is a
    // wall, hover would stand.
    if (lostToPlacement && placement != NativeWindowPlacement::activeSpace &&
        !NativeWindowPlacements::walls().contains(r)) {
        r = placement == NativeWindowPlacement::otherSpace ? Why::offSpace : Why::fullScreen;
    }
    return r;
}

namespace NativeRoutePlan {

NativeLadder press(const Element& element, ComputerStepWire::PressEffect effect, const NativeRouteFacts& facts) {
    Builder b(facts);
    const auto& actions = element.element.actions;
    // At most one rung is offered. If the element lists Press but its route is excluded, Pick and
    // Confirm are not tried instead. Confirm also requires a submit effect and a text input.
    if (contains(actions, "Press")) {
        b.offer(R::axAction, {DriverPrimitive::axAction(element.token, DriverAXActionKind::press)});
    } else if (contains(actions, "Pick")) {
        b.offer(R::axAction, {DriverPrimitive::axAction(element.token, DriverAXActionKind::pick)});
    } else if (effect == ComputerStepWire::PressEffect::submit && NativeObservation::isTextInput(element.element) &&
               contains(actions, "Confirm")) {
        b.offer(R::axAction, {DriverPrimitive::axAction(element.token, DriverAXActionKind::confirm)});
    }
    return b.finish(Why::noRoute);
}

NativeLadder click(const Aim& aim, ComputerStepWire::ClickButton button, std::int64_t count,
                   const NativeRouteFacts& facts) {
    Builder b(facts);
    // Nothing is offered, so no exclusion is recorded either, and refusalAfter cannot blame the
    // window's placement.
    if (button == ComputerStepWire::ClickButton::right) return b.finish(Why::noRoute);
    std::optional<DriverPoint> point;
    if (const auto* element = std::get_if<Element>(&aim.value)) {
        // One press action stands for exactly one click; higher counts are left to the pointer
        // primitive, which carries the count.
        if (count == 1 && contains(element->element.actions, "Press")) {
            b.offer(R::axAction, {DriverPrimitive::axAction(element->token, DriverAXActionKind::press)});
        }
        point = element->point;
    } else if (const auto* p = std::get_if<DriverPoint>(&aim.value)) {
        point = *p;
    } else {
        point = std::get<Aim::AtText>(aim.value).point;
    }
    // An element without a point gets no pointer rung and leaves no exclusion for that route.
    if (point) b.offer(R::pointer, {DriverPrimitive::pointer(*point, count)});
    return b.finish(pointerRefusalOr(facts, Why::noRoute));
}

NativeLadder setValue(const Element& element, const std::string& value, const NativeRouteFacts& facts) {
    Builder b(facts);
    // There is no event rung to fall back on: without a settable AXValue the ladder stays empty
    // and reports textUnavailable.
    if (contains(element.element.settableAttributes, "AXValue")) {
        b.offer(R::axText, {DriverPrimitive::axSetValue(element.token, value)});
    }
    return b.finish(Why::textUnavailable);
}

NativeLadder type(const std::string& text, const TypeTarget& target, const NativeRouteFacts& facts) {
    Builder b(facts);
    const Element* element = nullptr;
    // The pointer refers into target, so it stays valid for the whole call.
    if (const auto* t = std::get_if<TypeTarget::ElementTarget>(&target.value)) element = &t->element;
    if (const auto* t = std::get_if<TypeTarget::Focused>(&target.value)) element = &t->element;
    if (element != nullptr) {
        if (contains(element->element.settableAttributes, "AXSelectedText")) {
            b.offer(R::axText, {DriverPrimitive::axInsertText(element->token, text, std::nullopt)});
        }
        if (std::holds_alternative<TypeTarget::ElementTarget>(target.value)) {
            // If the element can be neither focused nor clicked, the text rung is left out, since
            // the text would go to whatever holds focus.
            if (auto primitives = focusing(*element)) {
                primitives->push_back(DriverPrimitive::text(text));
                b.offer(R::text, std::move(*primitives));
            }
        } else {
            b.offer(R::text, {DriverPrimitive::text(text)});
        }
        // secureInput is one of the walls, so refusalAfter keeps it even when the window's
        // placement cost routes.
        return b.finish(NativeObservation::isSecret(element->element) ? Why::secureInput : Why::textUnavailable);
    }
    if (const auto* p = std::get_if<DriverPoint>(&target.value)) {
        // The click comes first to put focus at the point; the text has no target of its own.
        b.offer(R::text, {DriverPrimitive::pointer(*p, 1), DriverPrimitive::text(text)});
    } else {
        b.offer(R::text, {DriverPrimitive::text(text)});
    }
    return b.finish(Why::textUnavailable);
}

NativeLadder key(const std::string& chord, const std::optional<std::vector<std::string>>& menuPath,
                 const std::optional<Element>& focus, const std::optional<Element>& field,
                 const NativeRouteFacts& facts) {
    Builder b(facts);
    // Only Return without modifiers qualifies. This rung needs no focusing, because the action
    // addresses the field by its token.
    if (chord == NativeKeyChord::chord(ComputerKeyName::return_, {}) && field && confirmsOnReturn(field->element)) {
        b.offer(R::axAction, {DriverPrimitive::axAction(field->token, DriverAXActionKind::confirm)});
    }
    // An empty prefix means no focusing was asked for, an absent one that it was asked for but is
    // impossible. In the latter case neither menu nor keys is offered, as they could act on the
    // wrong element.
    std::optional<std::vector<DriverPrimitive>> prefix = std::vector<DriverPrimitive>{};
    if (focus) prefix = focusing(*focus);
    if (prefix) {
        if (menuPath) {
            // Copied because the keys rung below needs the same prefix. If that prefix is a click,
            // the menu rung too depends on the pointer route.
            auto primitives = *prefix;
            primitives.push_back(DriverPrimitive::axMenu(*menuPath));
            b.offer(R::axMenu, std::move(primitives));
        }
        auto primitives = *prefix;
        primitives.push_back(DriverPrimitive::keys(chord));
        b.offer(R::keys, std::move(primitives));
    }
    return b.finish(Why::keyUnavailable);
}

NativeLadder menu(const std::vector<std::string>& path, const NativeRouteFacts& facts) {
    Builder b(facts);
    b.offer(R::axMenu, {DriverPrimitive::axMenu(path)});
    return b.finish(Why::menuUnavailable);
}

NativeLadder scroll(ComputerStepWire::ScrollDirection direction, std::int64_t amount, const std::optional<Element>& area,
                    const std::optional<DriverPoint>& point, const NativeRouteFacts& facts) {
    Builder b(facts);
    if (area && contains(area->element.actions, pageAction(direction))) {
        std::int64_t pages = 1;
        if (area->element.frame) {
            const bool vertical = direction == Direction::up || direction == Direction::down;
            const double extent = vertical ? area->element.frame->height : area->element.frame->width;
            if (extent >= 1) {
                // One unit of amount counts as 100 of the frame's extent. An amount of 12 over a
                // height of 400 gives 3 pages; 3 over 800 gives 0.375, which stays at one page.
                const double ratio = static_cast<double>(amount) * 100.0 / extent;
                const std::int64_t rounded =
                    numeric::roundedInt64(ratio).value_or(std::numeric_limits<std::int64_t>::max());
                // The cap matters for extents below 100: 4 over 50 gives 8 and is cut to 4. A
                // ratio that does not fit 64 bits also ends at amount.
                const std::int64_t t = std::min(rounded, amount);
                if (t >= 2) pages = t;
            }
        }
        std::vector<DriverPrimitive> primitives;
        for (std::int64_t i = 0; i < pages; ++i) {
            primitives.push_back(DriverPrimitive::axScroll(area->token, pageKind(direction)));
        }
        b.offer(R::axScroll, std::move(primitives));
    }
    if (point) {
        // An amount of 2 becomes 6 lines, positive for up and left, negative for down and right.
        const double d = static_cast<double>(amount) * linesPerUnit;
        double dx = 0;
        double dy = 0;
        switch (direction) {
        case Direction::up: dy = d; break;
        case Direction::down: dy = -d; break;
        case Direction::left: dx = d; break;
        case Direction::right: dx = -d; break;
        }
        b.offer(R::scroll, {DriverPrimitive::scroll(*point, dx, dy, false)});
    }
    return b.finish(Why::noRoute);
}

NativeLadder drag(DriverPoint from, DriverPoint to, const NativeRouteFacts& facts) {
    Builder b(facts);
    b.offer(R::drag, {DriverPrimitive::drag(from, to)});
    // A pointer refusal that the policy holds for the toolkit takes precedence over dragAndDrop.
    return b.finish(pointerRefusalOr(facts, Why::dragAndDrop));
}

// Setting AXFocused is preferred because a click needs the pointer route, which is closed unless
// the window is on the active Space and not full screen.
std::optional<std::vector<DriverPrimitive>> focusing(const Element& element) {
    if (contains(element.element.settableAttributes, "AXFocused")) {
        return std::vector<DriverPrimitive>{DriverPrimitive::axFocus(element.token)};
    }
    if (element.point) return std::vector<DriverPrimitive>{DriverPrimitive::pointer(*element.point, 1)};
    return std::nullopt;
}

bool confirmsOnReturn(const DriverElement& element) {
    return NativeObservation::isTextInput(element) && contains(element.actions, "Confirm");
}

std::optional<DriverElement> scrollArea(const std::optional<DriverElement>& element, const NativeObservation& observation,
                                        ComputerStepWire::ScrollDirection direction) {
    const std::string_view action = pageAction(direction);
    if (!element) {
        const DriverElement* best = nullptr;
        for (const DriverElement& candidate : observation.elements) {
            if (!contains(candidate.actions, action)) continue;
            // The strict comparison keeps the earlier of two equally large candidates, and the
            // null test lets even a frameless one be chosen when nothing else qualifies.
            if (best == nullptr || area(candidate) > area(*best)) best = &candidate;
        }
        if (best == nullptr) return std::nullopt;
        return *best;
    }
    std::set<std::int64_t> visited;
    // The walk starts at the element itself, so its own page action wins over any ancestor's.
    std::optional<DriverElement> current = element;
    while (current) {
        if (!visited.insert(current->index).second) return std::nullopt;  // the chain came back
        if (contains(current->actions, action)) return current;
        current = observation.parent(*current);
    }
    return std::nullopt;
}

// Lists the open routes for a step kind in order of preference. Only the routes themselves are
// checked, with no element at hand, so a listed route can still yield no rung: text may be open
// while the click needed to focus the field is not.
std::vector<DriverRoute> routes(ComputerStepKind kind, const NativeRouteFacts& facts) {
    using K = ComputerStepKind;
    std::vector<DriverRoute> candidates;
    switch (kind) {
    case K::press: candidates = {R::axAction}; break;
    case K::click: candidates = {R::axAction, R::pointer}; break;
    case K::setValue:
    case K::clear: candidates = {R::axText}; break;
    case K::type: candidates = {R::axText, R::text}; break;
    case K::key: candidates = {R::axAction, R::axMenu, R::keys}; break;
    case K::menu: candidates = {R::axMenu}; break;
    case K::scroll: candidates = {R::axScroll, R::scroll}; break;
    case K::drag: candidates = {R::drag}; break;
    default: break;  // navigate, fill, wait, select, upload
    }
    std::vector<DriverRoute> out;
    for (const DriverRoute route : candidates) {
        if (!facts.exclusion(route)) out.push_back(route);
    }
    return out;
}

}  // namespace NativeRoutePlan

}  // namespace qel
