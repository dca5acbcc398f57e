/*
 * Builds observations that stay within the bounds their own decoders set, and checks the rules
 * that span several members. The make functions return nothing when an identifier is not a valid
 * reference, but clip, cut or drop other excess content. ObservationWire::make takes elements and
 * refs already built by their own builders and does not check them again.
 */
#include "Computer/Wire/Observations.h"

#include <algorithm>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/WireClip.h"

namespace qel {

namespace {

// Uses the same bounds as the decoder's base64 field; the two must change together, or a built
// observation could fail to read back.
bool screenshotReadsBack(const ObservationWire::Screenshot& screenshot) {
    return ComputerWireKind::matches(screenshot.base64, json::decl::Text{1, ComputerWireLimits::maxScreenshotBase64});
}

}  // namespace

std::optional<std::string> ObserveOperationWire::refusal() const {
    // Text alone gets this first message, as neither the tree nor a screenshot is asked for; tree
    // with text passes here and is refused by the next check.
    if (!include.tree && !include.screenshot) return "An observation needs the tree or a screenshot.";
    if (include.text && !include.screenshot) return "Recognized text needs a screenshot.";
    return std::nullopt;
}

std::optional<ObservationRefWire> ObservationRefWire::make(std::string id, std::string targetRefId,
                                                           std::int64_t version, time::Instant capturedAt) {
    if (!ComputerWireKind::matches(id, ComputerWireKind::reference) ||
        !ComputerWireKind::matches(targetRefId, ComputerWireKind::reference)) {
        return std::nullopt;
    }
    // The decoder accepts versions from 1 up, so 0 or -5 is stored as 1.
    return ObservationRefWire{std::move(id), std::move(targetRefId), std::max<std::int64_t>(version, 1),
                              ComputerWireCoding::timestamp(capturedAt)};
}

std::optional<ObservationElementWire> ObservationElementWire::make(std::string ref, std::string_view role,
                                                                   std::optional<std::string> name,
                                                                   std::optional<std::string> value, bool enabled,
                                                                   std::optional<bool> focused,
                                                                   std::optional<ComputerRectWire> frame) {
    if (!ComputerWireKind::matches(ref, ComputerWireKind::reference)) return std::nullopt;
    ObservationElementWire out;
    out.ref = std::move(ref);
    out.role = role.empty() ? std::string("AXUnknown") : wireClipped(role, maxRole);
    if (name) out.name = wireClipped(*name, maxText);
    if (value) out.value = wireClipped(*value, maxText);
    out.enabled = enabled;
    out.focused = focused;
    out.frame = std::move(frame);
    return out;
}

std::optional<ObservationWire> ObservationWire::make(
    ObservationRefWire ref, std::optional<std::string> url, std::optional<std::string> title,
    std::vector<ObservationElementWire> elements, std::optional<Screenshot> screenshot,
    std::vector<ComputerEffect> capabilities, std::optional<std::string> surfaceRefId,
    std::optional<std::vector<SurfaceRefWire>> surfaces, std::optional<ComputerCaptureWire> capture,
    std::optional<std::vector<ComputerTextBoxWire>> text,
    std::optional<std::vector<ComputerObservationProblem>> problems, std::optional<std::string> treeCapturedAt,
    std::optional<std::vector<ComputerMenuItemWire>> menuItems) {
    if (surfaceRefId && !ComputerWireKind::matches(*surfaceRefId, ComputerWireKind::reference)) return std::nullopt;
    ObservationWire out;
    out.ref = std::move(ref);
    if (url) out.url = wireClipped(*url, ComputerWireLimits::maxUrlLength);
    if (title) out.title = wireClipped(*title, maxTitle);
    out.elements = std::move(elements);
    keepFirst(out.elements, ComputerWireLimits::maxElements);
    // Without a capture, checkMembers would reject any element that has a frame, so the frames go
    // and the elements stay.
    if (!capture) {
        for (auto& element : out.elements) element.frame.reset();
    }
    out.menuItems = std::move(menuItems);
    keepFirst(out.menuItems, maxMenuItems);
    if (screenshot && screenshotReadsBack(*screenshot)) {
        out.screenshot = std::move(screenshot);
    } else if (screenshot) {
        // The list is created if the caller passed none. If the caller already reported this
        // problem, distinctPrefix below removes the repeat.
        if (!problems) problems.emplace();
        problems->push_back(ComputerObservationProblem::screenshotUnavailable);
    }
    // Repeats must go because the decoder's table asks for distinct items as well as at most
    // eight.
    out.capabilities = distinctPrefix(std::move(capabilities), maxCapabilities);
    out.surfaceRefId = std::move(surfaceRefId);
    out.surfaces = std::move(surfaces);
    keepFirst(out.surfaces, ComputerWireLimits::maxSurfaces);
    out.capture = std::move(capture);
    out.text = std::move(text);
    keepFirst(out.text, ComputerWireLimits::maxTextBoxes);
    if (problems) {
        out.problems = distinctPrefix(std::move(*problems), maxProblems);
    }
    out.treeCapturedAt = std::move(treeCapturedAt);
    return out;
}

ObservationWire ObservationWire::withoutScreenshot() const {
    // Passing no screenshot adds no problem, because make reports one only for a screenshot it was
    // given and refused.
    if (auto built = make(ref, url, title, elements, std::nullopt, capabilities, surfaceRefId, surfaces, capture, text,
                          problems, treeCapturedAt, menuItems)) {
        return *built;
    }
    // make returns nothing only when surfaceRefId is not a valid reference. The plain copy then
    // keeps every other member as it is, without clipping.
    ObservationWire copy = *this;
    copy.screenshot.reset();
    return copy;
}

void ObservationWire::checkMembers(const ObservationWire& o, const json::Keyed& c) {
    // With a capture present, frames are allowed and nothing is checked; otherwise the first
    // element with a frame fails the whole observation.
    if (o.capture) return;
    for (const auto& element : o.elements) {
        if (element.frame) throw c.corrupted("elements", "Element frames need the observation's capture.");
    }
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ObserveOperationWire>;
template struct json::Codec<ObservationRefWire>;
template struct json::Codec<ObservationElementWire>;
template struct json::Codec<ObservationWire>;

}  // namespace qel
