#pragma once
// What a request acts on (a window of another app) and the one input a perform request delivers there.
//
// A primitive is one flat JSON object: "op" names the case, the case's members sit beside it:
//   {"op":"pointer","point":{"x":120,"y":48},"clickCount":1}
// "op" must match a case name exactly; members of other cases are ignored. A scroll's "pixels" reads
// false when missing or null and is written only when true.
//
// Points are global screen points (origin at the top-left of the main display, y down), as DriverRect.
// Element tokens are "<snapshotId>.e<index>" of the window's latest snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Coding/DriverCoding.h"
#include "Protocol/DriverRoutes.h"
#include "platform/geometry/Geometry.h"

namespace qel {

// A window: the owning process and the window server's number (not range-checked on reading).
struct DriverTarget {
    std::int64_t pid = 0;
    std::int64_t windowId = 0;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverTarget::pid>("pid"), member<&DriverTarget::windowId>("windowId"));
    }
};

struct DriverPoint {
    double x = 0;
    double y = 0;

    // Field for field, without rounding, flipping or checks.
    static DriverPoint fromPoint(const geometry::Point& point) { return {point.x, point.y}; }
    geometry::Point point() const { return {x, y}; }

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverPoint::x>("x"), member<&DriverPoint::y>("y"));
    }
};

// A range of an element's text in UTF-16 code units.
struct DriverTextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverTextRange::location>("location"), member<&DriverTextRange::length>("length"));
    }
};

// The accessibility action of an axAction primitive.
enum class DriverAXActionKind { press, pick, confirm, increment, decrement, showAlternateUI };

// The accessibility scroll of an axScroll primitive.
enum class DriverScrollKind { toVisible, pageUp, pageDown, pageLeft, pageRight };

}  // namespace qel

template <>
struct qel::RawValues<qel::DriverAXActionKind> {
    using enum qel::DriverAXActionKind;
    static constexpr std::string_view name = "DriverAXActionKind";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverAXActionKind>>({
        {press, "press"},
        {pick, "pick"},
        {confirm, "confirm"},
        {increment, "increment"},
        {decrement, "decrement"},
        {showAlternateUI, "showAlternateUI"},
    });
};

template <>
struct qel::RawValues<qel::DriverScrollKind> {
    using enum qel::DriverScrollKind;
    static constexpr std::string_view name = "DriverScrollKind";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverScrollKind>>({
        {toVisible, "toVisible"},
        {pageUp, "pageUp"},
        {pageDown, "pageDown"},
        {pageLeft, "pageLeft"},
        {pageRight, "pageRight"},
    });
};

namespace qel {

struct DriverPrimitive {
    // Performs the accessibility action on the element (route axAction).
    struct AxAction {
        std::string element;
        DriverAXActionKind action;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "axAction"), member<&AxAction::element>("element"),
                         member<&AxAction::action>("action"));
        }
    };
    // Sets the element's accessibility value (route axText).
    struct AxSetValue {
        std::string element;
        std::string value;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "axSetValue"), member<&AxSetValue::element>("element"),
                         member<&AxSetValue::value>("value"));
        }
    };
    // Selects replaceRange when present, then replaces the selected text (route axText).
    struct AxInsertText {
        std::string element;
        std::string text;
        std::optional<DriverTextRange> replaceRange;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "axInsertText"), member<&AxInsertText::element>("element"),
                         member<&AxInsertText::text>("text"), member<&AxInsertText::replaceRange>("replaceRange"));
        }
    };
    // Gives the element keyboard focus (route axAction).
    struct AxFocus {
        std::string element;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "axFocus"), member<&AxFocus::element>("element"));
        }
    };
    // Presses the menu item reached by the titles from the menu bar down; may be empty (route axMenu).
    struct AxMenu {
        std::vector<std::string> path;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "axMenu"), member<&AxMenu::path>("path"));
        }
    };
    // Scrolls the element, or the window itself when element is absent (route axScroll).
    struct AxScroll {
        std::optional<std::string> element;
        DriverScrollKind kind;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "axScroll"), member<&AxScroll::element>("element"),
                         member<&AxScroll::kind>("kind"));
        }
    };
    // A single click below 2, a double click from 2 (route pointer).
    struct Pointer {
        DriverPoint point;
        std::int64_t clickCount;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "pointer"), member<&Pointer::point>("point"),
                         member<&Pointer::clickCount>("clickCount"));
        }
    };
    // Turns the wheel by the deltas, in lines or, when pixels is true, in pixels (route scroll).
    struct Scroll {
        DriverPoint point;
        double deltaX;
        double deltaY;
        bool pixels;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "scroll"), member<&Scroll::point>("point"), member<&Scroll::deltaX>("deltaX"),
                         member<&Scroll::deltaY>("deltaY"), json::decl::flag<&Scroll::pixels>("pixels"));
        }
    };
    // Presses the key chord: names joined by "+" (route keys).
    struct Keys {
        std::string chord;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "keys"), member<&Keys::chord>("chord"));
        }
    };
    // Types the text (route text).
    struct Text {
        std::string text;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "text"), member<&Text::text>("text"));
        }
    };
    // Drags from one point to the other (route drag).
    struct Drag {
        DriverPoint from;
        DriverPoint to;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace DriverCoding;
            return table(literal("op", "drag"), member<&Drag::from>("from"), member<&Drag::to>("to"));
        }
    };

    std::variant<AxAction, AxSetValue, AxInsertText, AxFocus, AxMenu, AxScroll, Pointer, Scroll, Keys, Text, Drag> value;

    static DriverPrimitive axAction(std::string element, DriverAXActionKind action);
    static DriverPrimitive axSetValue(std::string element, std::string value);
    static DriverPrimitive axInsertText(std::string element, std::string text, std::optional<DriverTextRange> replaceRange);
    static DriverPrimitive axFocus(std::string element);
    static DriverPrimitive axMenu(std::vector<std::string> path);
    static DriverPrimitive axScroll(std::optional<std::string> element, DriverScrollKind kind);
    static DriverPrimitive pointer(DriverPoint point, std::int64_t clickCount);
    static DriverPrimitive scroll(DriverPoint point, double deltaX, double deltaY, bool pixels);
    static DriverPrimitive keys(std::string chord);
    static DriverPrimitive text(std::string text);
    static DriverPrimitive drag(DriverPoint from, DriverPoint to);

    // The one route the primitive goes by.
    DriverRoute route() const;

    static constexpr json::UnionInfo unionInfo() { return {"DriverPrimitive", "op"}; }
};

}  // namespace qel
