#pragma once
// One computer step turned into a ladder of rungs: each rung one complete way of delivering the step as
// a short sequence of driver primitives over one route, most preferred first, accessibility rungs
// before event rungs. The host performs a rung's primitives one by one and moves on to the next rung
// while the driver's refusal degrades. A rung that cannot work for this target is never built: the
// first exclusion of its primitives is recorded under the rung's route instead. The ladder carries the
// refusal to report once it is empty or exhausted. All pure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Computer/Native/NativeObservation.h"
#include "Computer/Native/NativeRouteFacts.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Computer/Wire/Steps.h"
#include "Protocol/DriverPrimitives.h"
#include "Protocol/DriverResults.h"

namespace qel {

struct NativeRung {
    DriverRoute route = DriverRoute::axAction;
    std::vector<DriverPrimitive> primitives;
    bool opensKeyScope = false;
    friend bool operator==(const NativeRung&, const NativeRung&) = default;
};

struct NativeLadder {
    std::vector<NativeRung> rungs;
    ComputerRefusalReason refusal = ComputerRefusalReason::noRoute;
    std::map<DriverRoute, NativeRouteExclusion> excluded;
    NativeWindowPlacement placement = NativeWindowPlacement::activeSpace;

    // The refusal to report once the ladder is given up; `last` is the refusal of the last rung tried.
    // A more specific driver refusal replaces the generic one; a ladder that lost routes to the window's
    // placement reports offSpace or fullScreen unless the refusal is a wall that moving would not cure.
    ComputerRefusalReason refusalAfter(std::optional<ComputerRefusalReason> last) const;

    friend bool operator==(const NativeLadder&, const NativeLadder&) = default;
};

namespace NativeRoutePlan {

inline constexpr double linesPerUnit = 3.0;

struct Element {
    std::string token;
    DriverElement element;
    std::optional<DriverPoint> point;  // where pointer primitives aim for this element
    friend bool operator==(const Element&, const Element&) = default;
};

struct Aim {
    struct AtText {
        DriverPoint point;
        std::string text;  // only the point is used here
        friend bool operator==(const AtText&, const AtText&) = default;
    };
    std::variant<Element, DriverPoint, AtText> value;
    friend bool operator==(const Aim&, const Aim&) = default;
};

struct TypeTarget {
    struct ElementTarget {  // focus this element first
        Element element;
        friend bool operator==(const ElementTarget&, const ElementTarget&) = default;
    };
    struct Focused {  // this element already has keyboard focus
        Element element;
        friend bool operator==(const Focused&, const Focused&) = default;
    };
    struct Focus {  // whatever has focus
        friend bool operator==(const Focus&, const Focus&) = default;
    };
    std::variant<ElementTarget, Focused, DriverPoint, Focus> value;
    friend bool operator==(const TypeTarget&, const TypeTarget&) = default;
};

NativeLadder press(const Element& element, ComputerStepWire::PressEffect effect, const NativeRouteFacts& facts);
NativeLadder click(const Aim& aim, ComputerStepWire::ClickButton button, std::int64_t count,
                   const NativeRouteFacts& facts);
NativeLadder setValue(const Element& element, const std::string& value, const NativeRouteFacts& facts);
NativeLadder type(const std::string& text, const TypeTarget& target, const NativeRouteFacts& facts);
NativeLadder key(const std::string& chord, const std::optional<std::vector<std::string>>& menuPath,
                 const std::optional<Element>& focus, const std::optional<Element>& field,
                 const NativeRouteFacts& facts);
NativeLadder menu(const std::vector<std::string>& path, const NativeRouteFacts& facts);
NativeLadder scroll(ComputerStepWire::ScrollDirection direction, std::int64_t amount, const std::optional<Element>& area,
                    const std::optional<DriverPoint>& point, const NativeRouteFacts& facts);
NativeLadder drag(DriverPoint from, DriverPoint to, const NativeRouteFacts& facts);

std::optional<std::vector<DriverPrimitive>> focusing(const Element& element);
bool confirmsOnReturn(const DriverElement& element);
// The element that can scroll a page in the direction: the largest one without an element, else the
// element or its nearest ancestor in the observation. A parent chain that comes back to an element ends
// with none.
std::optional<DriverElement> scrollArea(const std::optional<DriverElement>& element, const NativeObservation& observation,
                                        ComputerStepWire::ScrollDirection direction);
std::vector<DriverRoute> routes(ComputerStepKind kind, const NativeRouteFacts& facts);

}  // namespace NativeRoutePlan

}  // namespace qel
