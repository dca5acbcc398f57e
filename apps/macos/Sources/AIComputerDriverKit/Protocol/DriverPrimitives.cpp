/*
 * Builds each case of the primitive union from its parts and maps a held case to its route. The
 * factories move strings and paths into the variant and check nothing, so an empty chord or a zero
 * click count is stored as given. The case they store fixes the variant's index, which route()
 * uses for its table lookup.
 */
#include "Protocol/DriverPrimitives.h"

namespace qel {

DriverPrimitive DriverPrimitive::axAction(std::string element, DriverAXActionKind action) {
    return {AxAction{std::move(element), action}};
}
DriverPrimitive DriverPrimitive::axSetValue(std::string element, std::string value) {
    return {AxSetValue{std::move(element), std::move(value)}};
}
DriverPrimitive DriverPrimitive::axInsertText(std::string element, std::string text,
                                              std::optional<DriverTextRange> replaceRange) {
    return {AxInsertText{std::move(element), std::move(text), replaceRange}};
}
DriverPrimitive DriverPrimitive::axFocus(std::string element) { return {AxFocus{std::move(element)}}; }
DriverPrimitive DriverPrimitive::axMenu(std::vector<std::string> path) { return {AxMenu{std::move(path)}}; }
DriverPrimitive DriverPrimitive::axScroll(std::optional<std::string> element, DriverScrollKind kind) {
    return {AxScroll{std::move(element), kind}};
}
DriverPrimitive DriverPrimitive::pointer(DriverPoint point, std::int64_t clickCount) {
    return {Pointer{point, clickCount}};
}
DriverPrimitive DriverPrimitive::scroll(DriverPoint point, double deltaX, double deltaY, bool pixels) {
    return {Scroll{point, deltaX, deltaY, pixels}};
}
DriverPrimitive DriverPrimitive::keys(std::string chord) { return {Keys{std::move(chord)}}; }
DriverPrimitive DriverPrimitive::text(std::string text) { return {Text{std::move(text)}}; }
DriverPrimitive DriverPrimitive::drag(DriverPoint from, DriverPoint to) { return {Drag{from, to}}; }

DriverRoute DriverPrimitive::route() const {
    // Indexed by the case's position in the variant, so the rows must follow the order of value's
    // alternatives: Scroll has index 7 and yields DriverRoute::scroll.
    static constexpr DriverRoute kRoutes[] = {
        DriverRoute::axAction,  // axAction
        DriverRoute::axText,    // axSetValue
        DriverRoute::axText,    // axInsertText
        DriverRoute::axAction,  // axFocus
        DriverRoute::axMenu,    // axMenu
        DriverRoute::axScroll,  // axScroll
        DriverRoute::pointer,   // pointer
        DriverRoute::scroll,    // scroll
        DriverRoute::keys,      // keys
        DriverRoute::text,      // text
        DriverRoute::drag,      // drag
    };
    // Stops the build when a case is added without a row, but cannot notice two swapped rows,
    // since the count stays 11.
    static_assert(std::size(kRoutes) == std::variant_size_v<decltype(value)>);
    return kRoutes[value.index()];
}

}  // namespace qel
