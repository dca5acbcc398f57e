#include "Protocol/DriverPrimitives.h"

namespace qel {

DriverPrimitive::Scroll DriverPrimitive::Scroll::decodeJson(json::Value v, const json::Path& path) {
    static constexpr auto entries = members();
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<Scroll>());
    Scroll out{};
    json::readEntry(c, c.findSlot(0), out, std::get<0>(entries));
    json::readEntry(c, c.findSlot(1), out, std::get<1>(entries));
    json::readEntry(c, c.findSlot(2), out, std::get<2>(entries));
    json::readEntry(c, c.findSlot(3), out, std::get<3>(entries));
    const json::Value pixels = c.findSlot(4);
    if (pixels.valid() && !pixels.isNull()) {
        const json::Path at(path, "pixels");
        out.pixels = json::readBool(pixels, at);
    }
    return out;
}

void DriverPrimitive::Scroll::encodeJson(json::Writer& w) const {
    static constexpr auto entries = members();
    w.beginObject();
    json::writeEntry(*this, w, std::get<0>(entries));
    json::writeEntry(*this, w, std::get<1>(entries));
    json::writeEntry(*this, w, std::get<2>(entries));
    json::writeEntry(*this, w, std::get<3>(entries));
    if (pixels) json::writeEntry(*this, w, std::get<4>(entries));
    w.endObject();
}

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
    static_assert(std::size(kRoutes) == std::variant_size_v<decltype(value)>);
    return kRoutes[value.index()];
}

}  // namespace qel
