#pragma once
// Typed readers of accessibility attributes. None fails: an error, a missing value and a value of another
// type all read as absent (or empty), and the caller decides what that means.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Platform.h"

namespace qel::driver::AXBindings {

std::optional<std::string> copyString(Accessibility& ax, AXElement element, std::string_view name);
std::optional<bool> copyBool(Accessibility& ax, AXElement element, std::string_view name);
std::vector<AXElement> copyElements(Accessibility& ax, AXElement element, std::string_view name);
std::optional<AXElement> copyElement(Accessibility& ax, AXElement element, std::string_view name);
// "AXPosition" and "AXSize" as a rectangle: finite origin, finite width and height not negative.
std::optional<geometry::Rect> frame(Accessibility& ax, AXElement element);
// The frame of two already read values (the snapshot's batched read).
std::optional<geometry::Rect> frameOf(const AXValue& position, const AXValue& size);
std::vector<std::string> actionNames(Accessibility& ax, AXElement element);
// The given names, in order, whose attribute reports settable without error.
std::vector<std::string> settable(Accessibility& ax, AXElement element, const std::vector<std::string>& among);

// " (AXError <status>)" as the failure messages write it.
std::string statusText(AXStatus status);

}  // namespace qel::driver::AXBindings
