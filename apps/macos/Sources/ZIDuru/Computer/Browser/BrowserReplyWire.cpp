// A worker reply in the computer wire's terms: entries the wire could not carry are dropped, long texts
// clipped by the wire's own builders, and worker error codes outside a small set become engineFailed.

#include "Computer/Browser/BrowserWorkerReply.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

constexpr std::size_t kMaxRef = 256;

bool isRefScalar(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' ||
           c == U'.' || c == U':' || c == U'-';
}

bool isWireRef(std::string_view ref) {
    // A ref that passes is pure ASCII, so the limit on graphemes is then a limit on bytes too.
    const std::size_t count = text::graphemeCount(ref);
    if (count < 1 || count > kMaxRef) return false;
    for (const char32_t c : text::toScalars(ref)) {
        if (!isRefScalar(c)) return false;
    }
    return true;
}

}  // namespace

std::vector<ComputerEvidenceWire> BrowserWorkerReply::evidenceWire() const {
    std::vector<ComputerEvidenceWire> out;
    if (!evidence) return out;
    // The cap counts entries read, not entries kept: one of an unknown kind among the first 20
    // uses up its place, and the 21st is not looked at.
    for (std::size_t i = 0; i < evidence->size() && i < maxEvidence; ++i) {
        const Evidence& entry = (*evidence)[i];
        const auto kind = fromRawValue<ComputerEvidenceWire::Kind>(entry.kind);
        if (!kind) continue;
        out.emplace_back(*kind, entry.summary);
    }
    return out;
}

std::vector<ObservationElementWire> BrowserWorkerReply::elementsWire() const {
    std::vector<ObservationElementWire> out;
    if (!elements) return out;
    for (const Element& e : *elements) {
        // A bad ref or an empty role costs just this element; the rest keep their order. The
        // builder below may refuse too, with the same effect.
        if (!isWireRef(e.ref) || e.role.empty()) continue;
        auto wire = ObservationElementWire::make(e.ref, e.role, e.name, e.value, e.enabled, e.focused, std::nullopt);
        if (wire) out.push_back(std::move(*wire));
    }
    return out;
}

std::optional<ObservationWire::Screenshot> BrowserWorkerReply::screenshotWire() const {
    if (!screenshot || screenshot->mime != "image/png" || screenshot->base64.empty()) return std::nullopt;
    // An oversized image is dropped whole, because cut base64 would not decode to the full
    // picture. A length exactly at the limit passes.
    if (text::scalarCount(screenshot->base64) > static_cast<std::size_t>(ComputerWireLimits::maxScreenshotBase64)) {
        return std::nullopt;
    }
    return ObservationWire::Screenshot{ComputerImageMime::png, screenshot->base64};
}

ComputerErrorCode BrowserWorkerReply::hostCode(std::string_view code) {
    using E = ComputerErrorCode;
    // Codes are matched exactly, case included, so "Timeout" would end as engineFailed. Two worker
    // codes share staleObservation, so the result does not tell which of them was sent.
    if (code == "targetChanged" || code == "staleObservation") return E::staleObservation;
    if (code == "notFound") return E::notFound;
    if (code == "ambiguous") return E::ambiguous;
    if (code == "unsupported") return E::unsupported;
    if (code == "timeout") return E::timeout;
    if (code == "cancelled") return E::cancelled;
    return E::engineFailed;
}

}  // namespace qel
