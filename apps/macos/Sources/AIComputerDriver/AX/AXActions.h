#pragma once
// The accessibility routes of a perform: press-like actions, value and focus writes, text insertion
// through the selection, scrolling by action and menu-bar commands by their path of titles. Each either
// succeeds or throws a DriverFailure with mayHaveDispatched false. Statuses appear as "(AXError <n>)".

#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Protocol/DriverFailure.h"
#include "Protocol/DriverPrimitives.h"

namespace qel::driver {

namespace AXActions {
std::string actionName(DriverAXActionKind kind);
// Status 0 and -25200 count as done.
void perform(Accessibility& ax, AXElement element, DriverAXActionKind kind);
void setValue(Accessibility& ax, AXElement element, const std::string& value);
void focus(Accessibility& ax, AXElement element);
}  // namespace AXActions

namespace AXTextWriter {
// Selects `range` when given, then writes the text to the selection; never rewrites the whole value.
void insert(Accessibility& ax, AXElement element, const std::string& text, const std::optional<DriverTextRange>& range);
}  // namespace AXTextWriter

namespace AXScroll {
std::string actionName(DriverScrollKind kind);
// Only status 0 counts as done.
void scroll(Accessibility& ax, AXElement element, DriverScrollKind kind);
}  // namespace AXScroll

namespace AXMenuResolver {
// Walks the menu bar along the titles (reading, never opening, the menus between) and presses the leaf.
void press(Accessibility& ax, AXElement appElement, const std::vector<std::string>& path);
}  // namespace AXMenuResolver

}  // namespace qel::driver
