/*
 * Turns a window's accessibility tree into a flat, indexed list of elements, with the handles kept
 * alongside under the same indexes. The walk enters an element, scans its attributes in one batch,
 * emits it if it is worth showing, and then queues its children. Elements that are not emitted
 * pass their nearest emitted ancestor down, so the list stays a connected hierarchy. The element
 * limit ends the listing early and is reported as a degraded reason.
 */
#include "AX/AXSnapshotBuilder.h"

#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

#include "AX/AXBindings.h"
#include "platform/json/Writer.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::driver::AXSnapshotBuilder {

namespace {

// Elements with these roles are listed only if they carry a title, a description, a value or an
// action.
const std::set<std::string, std::less<>> layoutOnlyRoles = {"AXGroup", "AXLayoutArea", "AXLayoutItem", "AXSplitGroup",
                                                            "AXUnknown"};
// The order matters: batchScan picks the results by position.
const std::vector<std::string> scanAttributes = {"AXRole",        "AXSubrole", "AXIdentifier", "AXTitle",
                                                 "AXDescription", "AXValue",   "AXPosition",   "AXSize"};
// The attributes that the text, value and focus routes in AXActions write, so a client can see
// beforehand which of them would be accepted.
const std::vector<std::string> settableCandidates = {"AXValue", "AXFocused", "AXSelectedText"};

struct Scan {
    std::optional<std::string> role, subrole, identifier, title, description, value;
    bool valueTruncated = false;
    std::optional<geometry::Rect> frame;
};

std::optional<std::string> nonEmptyText(const AXValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// If the batched read fails or returns the wrong number of values, each attribute is read singly.
// One that fails then stays an empty AXValue and reads as absent, without costing the others.
Scan batchScan(Accessibility& ax, AXElement element) {
    std::vector<AXValue> values;
    if (ax.copyMultipleAttributes(element, scanAttributes, values) != AXStatusCode::success ||
        values.size() != scanAttributes.size()) {
        values.assign(scanAttributes.size(), AXValue{});
        for (std::size_t i = 0; i < scanAttributes.size(); ++i) {
            AXValue value;
            if (ax.copyAttribute(element, scanAttributes[i], value) == AXStatusCode::success) values[i] = value;
        }
    }
    Scan scan;
    scan.role = nonEmptyText(values[0]);
    scan.subrole = nonEmptyText(values[1]);
    scan.identifier = nonEmptyText(values[2]);
    scan.title = nonEmptyText(values[3]);
    scan.description = nonEmptyText(values[4]);
    scan.value = clampedValue(values[5], scan.valueTruncated);
    scan.frame = AXBindings::frameOf(values[6], values[7]);
    return scan;
}

// Depth first, in the order the tree gives, with the path held on the heap: a deep or broken tree
// costs memory, never the thread's stack. An element already on the path (a tree that lists an ancestor
// as its own child, as broken applications do) is not visited again.
struct Walk {
    Accessibility& ax;
    std::int64_t maxElements;
    std::int64_t maxDepth;
    Result result;
    bool truncated = false;

    struct Level {
        AXElement element;
        std::int64_t depth = 0;
        std::optional<std::int64_t> childParent;  // the nearest emitted element, for its children
        std::vector<AXElement> children;
        std::size_t next = 0;
    };
    std::vector<Level> path;
    // Handles of the elements in path, added and removed along with it. Since a handle is removed
    // when its level is popped, an element listed under two separate parents is still visited
    // under both.
    std::unordered_set<std::uint64_t> onPath;

    void run(AXElement window) {
        enter(window, 0, std::nullopt);
        while (!path.empty()) {
            auto& level = path.back();
            if (level.next == level.children.size()) {
                onPath.erase(level.element.handle);
                path.pop_back();
                continue;
            }
            // The index advances before the child is entered, so a child that is skipped or adds
            // no level is not met again.
            const AXElement child = level.children[level.next++];
            if (onPath.contains(child.handle)) continue;
            enter(child, level.depth + 1, level.childParent);  // may grow `path`: `level` is not used after
        }
    }

    // Scans and perhaps emits one element; its children are read when its depth allows.
    void enter(AXElement element, std::int64_t depth, std::optional<std::int64_t> parent) {
        // Tested on arrival at a further element, so a tree with exactly maxElements listed
        // elements and nothing after them is not marked truncated. Once the list is full, the
        // remaining elements on the path are passed over without being scanned.
        if (static_cast<std::int64_t>(result.elements.size()) >= maxElements) {
            truncated = true;
            return;
        }
        const auto childParent = emit(element, parent);
        // The window has depth 0, so with maxDepth 1 its direct children are scanned but theirs
        // are not read. This limit does not set truncated.
        if (depth < maxDepth) {
            path.push_back({element, depth, childParent, AXBindings::copyElements(ax, element, "AXChildren"), 0});
            onPath.insert(element.handle);
        }
    }

    // The parent for the element's children: its own index when emitted, else `parent`.
    std::optional<std::int64_t> emit(AXElement element, std::optional<std::int64_t> parent) {
        Scan scan = batchScan(ax, element);
        // An element without a role is not listed, but its children are still walked and attach to
        // parent.
        if (!scan.role) return parent;
        bool shown = !layoutOnlyRoles.contains(*scan.role);
        std::optional<std::vector<std::string>> actions;
        if (!shown) {
            shown = scan.title || scan.description || scan.value;
            if (!shown) {
                // Action names cost another call, so a layout element is asked for them only when
                // it has no text. The result is kept and reused below.
                actions = AXBindings::actionNames(ax, element);
                shown = !actions->empty();
            }
        }
        if (!shown) return parent;
        // The index is the position in result.elements, so indexes run from 0 without gaps and a
        // parent's is lower than its children's. For a window, a bare AXGroup inside it and a
        // button inside that, the button gets index 1 and parent 0.
        const auto index = static_cast<std::int64_t>(result.elements.size());
        DriverElement out;
        out.index = index;
        out.parentIndex = parent;
        out.role = *scan.role;
        out.subrole = scan.subrole;
        out.identifier = scan.identifier;
        out.label = scan.title ? scan.title : scan.description;
        out.value = scan.value;
        out.valueTruncated = scan.valueTruncated;
        out.enabled = AXBindings::copyBool(ax, element, "AXEnabled");
        out.focused = AXBindings::copyBool(ax, element, "AXFocused");
        if (scan.frame) out.frame = DriverRect::fromRect(*scan.frame);
        if (!actions) actions = AXBindings::actionNames(ax, element);
        for (const auto& name : *actions) {
            // AXPress is listed as Press; a name without the prefix is kept whole.
            out.actions.push_back(name.starts_with("AX") ? name.substr(2) : name);
        }
        out.settableAttributes = AXBindings::settable(ax, element, settableCandidates);
        result.elements.push_back(std::move(out));
        result.handles.emplace_back(index, element);
        return index;
    }
};

}  // namespace

// Text, flags and numbers become text; other types and empty text give nullopt. The flag is
// cleared first, so it is true only when this call clipped the text.
std::optional<std::string> clampedValue(const AXValue& value, bool& truncated) {
    truncated = false;
    std::string text;
    if (const auto* s = std::get_if<std::string>(&value)) {
        text = *s;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        text = *flag ? "true" : "false";
    } else if (const auto* number = std::get_if<AXNumber>(&value)) {
        const double d = number->value;
        // NaN and the infinities are handled before the integer test, leaving only finite numbers
        // for the conversions below. There 3.0 becomes "3" and 0.5 stays a fraction.
        if (std::isnan(d)) {
            text = "nan";
        } else if (std::isinf(d)) {
            text = d > 0 ? "inf" : "-inf";
        } else if (auto whole = numeric::exactInt64(d)) {
            text = std::to_string(*whole);
        } else {
            // Fractions, and whole numbers beyond 64 bits, in their shortest round-trip form.
            text = json::formatNumber(d);
        }
    } else {
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // Counted in graphemes and not bytes, so the cut does not split a character. Text of exactly
    // maxValueCharacters is kept whole.
    if (text::graphemeCount(text) > static_cast<std::size_t>(maxValueCharacters)) {
        truncated = true;
        return text::clipGraphemes(text, static_cast<std::size_t>(maxValueCharacters));
    }
    return text;
}

Result build(Accessibility& ax, AXElement window, std::int64_t maxElements, std::int64_t maxDepth) {
    // The initialisers follow the member order of Walk, so a new or moved member must be matched
    // here.
    Walk walk{ax, maxElements, maxDepth, {}, false, {}, {}};
    walk.run(window);
    // The empty case is tested first, so it takes precedence over truncation.
    if (walk.result.elements.empty()) {
        walk.result.degradedReason = "axTreeEmpty";
    } else if (walk.truncated) {
        walk.result.degradedReason = "truncated";
    }
    // The result is a member of walk and not a local itself, so without the move it would be
    // copied.
    return std::move(walk.result);
}

}  // namespace qel::driver::AXSnapshotBuilder
