#include "AX/AXSnapshotBuilder.h"

#include <array>
#include <cmath>
#include <set>

#include "AX/AXBindings.h"
#include "platform/json/Writer.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::driver::AXSnapshotBuilder {

namespace {

const std::set<std::string, std::less<>> layoutOnlyRoles = {"AXGroup", "AXLayoutArea", "AXLayoutItem", "AXSplitGroup",
                                                            "AXUnknown"};
const std::vector<std::string> scanAttributes = {"AXRole",        "AXSubrole", "AXIdentifier", "AXTitle",
                                                 "AXDescription", "AXValue",   "AXPosition",   "AXSize"};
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

struct Walk {
    Accessibility& ax;
    std::int64_t maxElements;
    std::int64_t maxDepth;
    Result result;
    bool truncated = false;

    void visit(AXElement element, std::int64_t depth, std::optional<std::int64_t> parent) {
        if (static_cast<std::int64_t>(result.elements.size()) >= maxElements) {
            truncated = true;
            return;
        }
        Scan scan = batchScan(ax, element);
        std::optional<std::int64_t> childParent = parent;
        if (scan.role) {
            bool emit = !layoutOnlyRoles.contains(*scan.role);
            std::optional<std::vector<std::string>> actions;
            if (!emit) {
                emit = scan.title || scan.description || scan.value;
                if (!emit) {
                    actions = AXBindings::actionNames(ax, element);
                    emit = !actions->empty();
                }
            }
            if (emit) {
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
                    out.actions.push_back(name.starts_with("AX") ? name.substr(2) : name);
                }
                out.settableAttributes = AXBindings::settable(ax, element, settableCandidates);
                result.elements.push_back(std::move(out));
                result.handles.emplace_back(index, element);
                childParent = index;
            }
        }
        if (depth < maxDepth) {
            for (AXElement child : AXBindings::copyElements(ax, element, "AXChildren")) {
                visit(child, depth + 1, childParent);
            }
        }
    }
};

}  // namespace

std::optional<std::string> clampedValue(const AXValue& value, bool& truncated) {
    truncated = false;
    std::string text;
    if (const auto* s = std::get_if<std::string>(&value)) {
        text = *s;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        text = *flag ? "true" : "false";
    } else if (const auto* number = std::get_if<AXNumber>(&value)) {
        const double d = number->value;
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
    if (text::graphemeCount(text) > static_cast<std::size_t>(maxValueCharacters)) {
        truncated = true;
        return text::clipGraphemes(text, static_cast<std::size_t>(maxValueCharacters));
    }
    return text;
}

Result build(Accessibility& ax, AXElement window, std::int64_t maxElements, std::int64_t maxDepth) {
    Walk walk{ax, maxElements, maxDepth, {}, false};
    walk.visit(window, 0, std::nullopt);
    if (walk.result.elements.empty()) {
        walk.result.degradedReason = "axTreeEmpty";
    } else if (walk.truncated) {
        walk.result.degradedReason = "truncated";
    }
    return std::move(walk.result);
}

}  // namespace qel::driver::AXSnapshotBuilder
