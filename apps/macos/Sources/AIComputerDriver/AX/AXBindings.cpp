/*
 * Reads accessibility attributes into plain C++ types. Each reader copies the attribute, checks
 * the status and then the type held in the variant, and gives an absent or empty result when
 * either does not fit. The frame readers also reject numbers that cannot form a rectangle.
 */
#include "AX/AXBindings.h"

#include <cmath>

namespace qel::driver::AXBindings {

// An empty string is returned as present; callers that want it treated as missing must test for
// that themselves.
std::optional<std::string> copyString(Accessibility& ax, AXElement element, std::string_view name) {
    AXValue value;
    if (ax.copyAttribute(element, name, value) != AXStatusCode::success) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    return std::nullopt;
}

// The optional keeps a missing flag apart from false, which the menu press depends on for
// AXEnabled.
std::optional<bool> copyBool(Accessibility& ax, AXElement element, std::string_view name) {
    AXValue value;
    if (ax.copyAttribute(element, name, value) != AXStatusCode::success) return std::nullopt;
    if (auto* flag = std::get_if<bool>(&value)) return *flag;
    return std::nullopt;
}

std::vector<AXElement> copyElements(Accessibility& ax, AXElement element, std::string_view name) {
    AXValue value;
    if (ax.copyAttribute(element, name, value) != AXStatusCode::success) return {};
    if (auto* elements = std::get_if<std::vector<AXElement>>(&value)) return *elements;
    return {};
}

std::optional<AXElement> copyElement(Accessibility& ax, AXElement element, std::string_view name) {
    AXValue value;
    if (ax.copyAttribute(element, name, value) != AXStatusCode::success) return std::nullopt;
    // A null element counts as absent, so a returned element always tests true.
    if (auto* found = std::get_if<AXElement>(&value); found && *found) return *found;
    return std::nullopt;
}

std::optional<geometry::Rect> frameOf(const AXValue& position, const AXValue& size) {
    const auto* point = std::get_if<geometry::Point>(&position);
    const auto* extent = std::get_if<geometry::Size>(&size);
    if (!point || !extent) return std::nullopt;
    if (!std::isfinite(point->x) || !std::isfinite(point->y)) return std::nullopt;
    // An infinite extent is no frame either: no rectangle and no wire number can hold it.
    if (!(extent->width >= 0) || !(extent->height >= 0)) return std::nullopt;
    // The negated tests above already turn away NaN, since NaN >= 0 is false, as well as negative
    // extents; this one leaves infinity to catch. A zero width or height passes.
    if (!std::isfinite(extent->width) || !std::isfinite(extent->height)) return std::nullopt;
    return geometry::Rect(point->x, point->y, extent->width, extent->height);
}

std::optional<geometry::Rect> frame(Accessibility& ax, AXElement element) {
    AXValue position, size;
    if (ax.copyAttribute(element, "AXPosition", position) != AXStatusCode::success) return std::nullopt;
    if (ax.copyAttribute(element, "AXSize", size) != AXStatusCode::success) return std::nullopt;
    return frameOf(position, size);
}

std::vector<std::string> actionNames(Accessibility& ax, AXElement element) {
    std::vector<std::string> names;
    // On an error, anything already placed in names is dropped.
    if (ax.copyActionNames(element, names) != AXStatusCode::success) return {};
    return names;
}

std::vector<std::string> settable(Accessibility& ax, AXElement element, const std::vector<std::string>& among) {
    std::vector<std::string> out;
    for (const auto& name : among) {
        bool isSettable = false;
        if (ax.isAttributeSettable(element, name, isSettable) == AXStatusCode::success && isSettable) {
            out.push_back(name);
        }
    }
    return out;
}

// Has no leading space, so callers put one before it: "AXValue write failed " gives "AXValue write
// failed (AXError -25200)".
std::string statusText(AXStatus status) { return "(AXError " + std::to_string(status) + ")"; }

}  // namespace qel::driver::AXBindings
