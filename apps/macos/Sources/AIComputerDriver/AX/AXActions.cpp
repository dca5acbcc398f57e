/*
 * Drives an application's controls through the accessibility interface: actions, attribute writes,
 * scrolling and menu commands. Each write first asks whether its attribute is settable, then sets
 * it and checks the status. A refusal of any kind leaves through fail as a DriverFailure, so a
 * normal return means the request was accepted. The menu route reads titles level by level from
 * the menu bar and touches the application only at the last one, with a press.
 */
#include "AX/AXActions.h"

#include "AX/AXBindings.h"
#include "platform/text/Text.h"

namespace qel::driver {

namespace {
// The false is the failure's mayHaveDispatched flag, so everything thrown through here is reported
// as not having acted.
[[noreturn]] void fail(DriverRefusalCode code, std::string message) {
    throw DriverFailure(code, std::move(message), false);
}

// An error status reads as not settable, so callers refuse instead of trying a write whose support
// is unknown.
bool isSettable(Accessibility& ax, AXElement element, std::string_view name) {
    bool settable = false;
    return ax.isAttributeSettable(element, name, settable) == AXStatusCode::success && settable;
}
}  // namespace

std::string AXActions::actionName(DriverAXActionKind kind) {
    switch (kind) {
        case DriverAXActionKind::press:
            return "AXPress";
        case DriverAXActionKind::pick:
            return "AXPick";
        case DriverAXActionKind::confirm:
            return "AXConfirm";
        case DriverAXActionKind::increment:
            return "AXIncrement";
        case DriverAXActionKind::decrement:
            return "AXDecrement";
        case DriverAXActionKind::showAlternateUI:
            return "AXShowAlternateUI";
    }
    // Reached only by a value outside the listed cases, which then acts as a press.
    return "AXPress";
}

// A failure status returns just as success does, so the caller cannot tell the two apart. Any
// other status throws noRoute.
void AXActions::perform(Accessibility& ax, AXElement element, DriverAXActionKind kind) {
    const auto name = actionName(kind);
    const auto status = ax.performAction(element, name);
    if (status == AXStatusCode::success || status == AXStatusCode::failure) return;
    fail(DriverRefusalCode::noRoute, "AX action " + name + " failed " + AXBindings::statusText(status));
}

void AXActions::setValue(Accessibility& ax, AXElement element, const std::string& value) {
    if (!isSettable(ax, element, "AXValue")) {
        fail(DriverRefusalCode::textUnavailable, "AXValue is not settable on this element");
    }
    const auto status = ax.setAttribute(element, "AXValue", AXValue(value));
    if (status != AXStatusCode::success) {
        fail(DriverRefusalCode::textUnavailable, "AXValue write failed " + AXBindings::statusText(status));
    }
}

void AXActions::focus(Accessibility& ax, AXElement element) {
    if (!isSettable(ax, element, "AXFocused")) {
        fail(DriverRefusalCode::noRoute, "AXFocused is not settable on this element");
    }
    const auto status = ax.setAttribute(element, "AXFocused", AXValue(true));
    if (status != AXStatusCode::success) {
        fail(DriverRefusalCode::noRoute, "AXFocused write failed " + AXBindings::statusText(status));
    }
}

// Replaces the current selection, or the given range once it has been selected. A failure at any
// step throws textUnavailable and skips the steps after it.
void AXTextWriter::insert(Accessibility& ax, AXElement element, const std::string& text,
                          const std::optional<DriverTextRange>& range) {
    // Checked before the range is touched, so an element that cannot take text is refused with its
    // selection unchanged.
    if (!isSettable(ax, element, "AXSelectedText")) {
        fail(DriverRefusalCode::textUnavailable,
             "AXSelectedText is not settable; refusing instead of replacing the whole value");
    }
    if (range) {
        if (!isSettable(ax, element, "AXSelectedTextRange")) {
            fail(DriverRefusalCode::textUnavailable, "AXSelectedTextRange is not settable on this element");
        }
        auto value = ax.makeRangeValue(range->location, range->length);
        if (!value) fail(DriverRefusalCode::textUnavailable, "could not build AX range value");
        // The range must be written before the text, because the AXSelectedText write below goes
        // to whatever is selected at that moment.
        const auto status = ax.setAttribute(element, "AXSelectedTextRange", *value);
        if (status != AXStatusCode::success) {
            fail(DriverRefusalCode::textUnavailable,
                 "AXSelectedTextRange write failed " + AXBindings::statusText(status));
        }
    }
    const auto status = ax.setAttribute(element, "AXSelectedText", AXValue(text));
    if (status != AXStatusCode::success) {
        fail(DriverRefusalCode::textUnavailable, "AXSelectedText write failed " + AXBindings::statusText(status));
    }
}

std::string AXScroll::actionName(DriverScrollKind kind) {
    switch (kind) {
        case DriverScrollKind::toVisible:
            return "AXScrollToVisible";
        case DriverScrollKind::pageUp:
            return "AXScrollUpByPage";
        case DriverScrollKind::pageDown:
            return "AXScrollDownByPage";
        case DriverScrollKind::pageLeft:
            return "AXScrollLeftByPage";
        case DriverScrollKind::pageRight:
            return "AXScrollRightByPage";
    }
    return "AXScrollToVisible";
}

// Stricter than AXActions::perform: a failure status throws here too.
void AXScroll::scroll(Accessibility& ax, AXElement element, DriverScrollKind kind) {
    const auto name = actionName(kind);
    const auto status = ax.performAction(element, name);
    if (status != AXStatusCode::success) {
        fail(DriverRefusalCode::noRoute, "AX scroll " + name + " failed " + AXBindings::statusText(status));
    }
}

namespace {

// Finds the first item with this title, depth first in tree order. An item's own title is tested
// before its children, and only items with the role AXMenu are descended into, so a submenu's
// entries are not mistaken for entries of this level. With duplicate titles the earlier one wins.
std::optional<AXElement> child(Accessibility& ax, AXElement element, const std::string& title, int depth = 0) {
    if (depth > 64) return std::nullopt;  // a menu cycle in a broken tree ends here
    for (AXElement item : AXBindings::copyElements(ax, element, "AXChildren")) {
        auto itemTitle = AXBindings::copyString(ax, item, "AXTitle");
        if (itemTitle && text::canonicallyEqual(*itemTitle, title)) return item;
        if (AXBindings::copyString(ax, item, "AXRole") == std::optional<std::string>("AXMenu")) {
            if (auto found = child(ax, item, title, depth + 1)) return found;
        }
    }
    return std::nullopt;
}

// Only an explicit false in AXEnabled refuses; an element that does not report the attribute is
// still pressed. As in AXActions::perform, a failure status counts as done.
void pressLeaf(Accessibility& ax, AXElement leaf) {
    if (AXBindings::copyBool(ax, leaf, "AXEnabled") == std::optional<bool>(false)) {
        fail(DriverRefusalCode::menuUnavailable, "menu leaf is disabled in the background");
    }
    const auto status = ax.performAction(leaf, "AXPress");
    if (status == AXStatusCode::success || status == AXStatusCode::failure) return;
    fail(DriverRefusalCode::menuUnavailable, "menu leaf press failed " + AXBindings::statusText(status));
}

}  // namespace

void AXMenuResolver::press(Accessibility& ax, AXElement appElement, const std::vector<std::string>& path) {
    // The loop below relies on a non-empty path: path[0] must exist, and path.size() - 1 would
    // wrap around at zero.
    if (path.empty()) fail(DriverRefusalCode::menuUnavailable, "empty menu path");
    auto menuBar = AXBindings::copyElement(ax, appElement, "AXMenuBar");
    if (!menuBar) fail(DriverRefusalCode::menuUnavailable, "app exposes no AXMenuBar");
    auto current = child(ax, *menuBar, path[0]);
    std::size_t depth = 0;
    for (;;) {
        // Checks both the first lookup and the one made at the end of each round. Depth counts
        // from zero: for File, Export, PDF with no Export entry, the message names 'Export' at
        // depth 1.
        if (!current) {
            fail(DriverRefusalCode::menuUnavailable,
                 "menu item '" + path[depth] + "' not found at depth " + std::to_string(depth));
        }
        if (depth == path.size() - 1) {
            pressLeaf(ax, *current);
            return;
        }
        auto children = AXBindings::copyElements(ax, *current, "AXChildren");
        if (children.empty()) {
            fail(DriverRefusalCode::menuUnavailable, "menu item '" + path[depth] + "' has no submenu to descend");
        }
        // The entries sit one level below the item, inside its first child, so that child is
        // searched and not the item itself. The depth moves on with the lookup to keep path[depth]
        // the title that current stands for.
        current = child(ax, children.front(), path[depth + 1]);
        ++depth;
    }
}

}  // namespace qel::driver
