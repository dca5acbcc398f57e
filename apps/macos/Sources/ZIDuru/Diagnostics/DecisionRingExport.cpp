/*
 * Turns each decision ring into a JSON document whose private text has been redacted or scrubbed.
 * The four public exports share one template that takes a snapshot, writes the envelope and calls
 * back for the members of each entry. The callbacks differ in their fields and in how they treat
 * text: bundle identifiers go through the redactor, free text through the scrubber with a byte
 * limit. A new text field needs one of these two steps before it is written, since the writer
 * helpers pass on what they are given.
 */
#include "Diagnostics/DecisionRingExport.h"

#include "Diagnostics/DiagnosticsManifest.h"
#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberBundleIdRedactor.h"
#include "platform/json/Writer.h"

namespace qel {

namespace {

// Fetches the process's current anchors on each call, so callers pass just the text and the
// largest size they accept.
std::string scrubbed(const std::string& text, std::int64_t maxBytes) {
    return DiagnosticsScrubber::scrubInlineSummary(text, maxBytes, DiagnosticsScrubber::EnvironmentAnchors::current());
}

// The 8, 16 and 32-bit fields widen to 64 bits here, so a one-byte code is written as a number and
// not as a character.
void member(json::Writer& w, std::string_view name, std::uint64_t value) {
    w.key(name);
    w.uint64(value);
}
// For fields that can be negative. Through the unsigned helper, -1 would come out as
// 18446744073709551615.
void signedMember(json::Writer& w, std::string_view name, std::int64_t value) {
    w.key(name);
    w.int64(value);
}
void textMember(json::Writer& w, std::string_view name, const std::string& value) {
    w.key(name);
    w.string(value);
}

// `writeEntry` runs between beginObject and endObject, so it must write complete key and value
// pairs and leave the object open.
template <class E, class Write>
std::string exportRing(const InlineDecisionRing<E>& ring, std::string_view ringId,
                       const std::vector<std::string>* heldClaims, Write&& writeEntry) {
    // The ring's lock is held just for this copy. Scrubbing and writing then work on the copy, so
    // recording threads do not wait for them.
    const auto snap = ring.snapshot();
    json::Writer w(diagnosticsWriterOptions);
    w.beginObject();
    signedMember(w, "capacity", snap.capacity);
    member(w, "totalRecorded", snap.totalRecorded);
    // Counts entries lost to overwriting: capacity 4 after 6 appends holds 4 and reports 2.
    member(w, "droppedCount", snap.overwrittenCount);
    textMember(w, "ringId", std::string(ringId));
    // Null and empty differ: null leaves the key out, an empty list writes an empty array.
    if (heldClaims) {
        w.key("heldClaims");
        w.beginArray();
        // With 20 claims, indexes 0 to 15 are written and the last 4 are left out without a mark
        // in the document.
        for (std::size_t i = 0; i < heldClaims->size() && i < ShellDecisionRings::maxHeldClaims; ++i) {
            w.string(scrubbed((*heldClaims)[i], 64));
        }
        w.endArray();
    }
    w.key("entries");
    w.beginArray();
    for (const auto& e : snap.entries) {
        w.beginObject();
        writeEntry(w, e);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
}

}  // namespace

// The rings are built before the anchor, in the order they are declared. A bad capacity throws
// from the first one, so no half-built object remains.
ShellDecisionRings::ShellDecisionRings(std::int64_t capacity, MonotonicTimestampAnchor anchor)
    : selection_(capacity), hotkeys_(capacity), captureArbiter_(capacity), relaySupervisor_(capacity), anchor_(anchor) {}

std::string ShellDecisionRings::exportSelectionJSON() const {
    return exportRing(selection_, "selection", nullptr, [&](json::Writer& w, const SelectionDecisionEntry& e) {
        member(w, "seq", e.seq);
        textMember(w, "ts", anchor_.iso8601String(e.uptimeNs));
        // When the redactor returns nothing, the member is left out, so readers must accept
        // entries without it.
        if (auto id = BundleIdentifierRedactor::redact(e.frontmostBundleId.stringValue())) textMember(w, "frontmostBundleId", *id);
        signedMember(w, "frontmostPid", e.frontmostPid);
        member(w, "flags", e.flags);
        member(w, "dragDistanceDeciPt", e.dragDistanceDeciPt);
        member(w, "clickCount", e.clickCount);
        member(w, "activationMode", e.activationMode);
        member(w, "appFilter", e.appFilter);
        member(w, "attempt0Outcome", e.attempt0Outcome);
        member(w, "attempt0Role", e.attempt0Role);
        member(w, "attempt0WebAttrs", e.attempt0WebAttrs);
        signedMember(w, "attempt0AxError", e.attempt0AxError);
        member(w, "attempt0ElapsedUs", e.attempt0ElapsedUs);
        member(w, "debounceState", e.debounceState);
        member(w, "interruptedBy", e.interruptedBy);
        member(w, "interruptedAfterMs", e.interruptedAfterMs);
        member(w, "attempt1Outcome", e.attempt1Outcome);
        signedMember(w, "attempt1AxError", e.attempt1AxError);
        member(w, "attempt1ElapsedUs", e.attempt1ElapsedUs);
        member(w, "selectionLengthBucket", e.selectionLengthBucket);
        member(w, "dropStage", e.dropStage);
    });
}

std::string ShellDecisionRings::exportHotKeysJSON() const {
    return exportRing(hotkeys_, "hotkeys", nullptr, [&](json::Writer& w, const HotKeyDecisionEntry& e) {
        member(w, "seq", e.seq);
        textMember(w, "ts", anchor_.iso8601String(e.uptimeNs));
        const std::string text = e.subjectOrBundleId.stringValue();
        // The flag stored with the text decides the treatment. Both branches write the same key,
        // "subject", and either can leave it out: the first when the redactor returns nothing, the
        // second when the text is empty.
        if (e.subjectIsBundleId) {
            if (auto id = BundleIdentifierRedactor::redact(text)) textMember(w, "subject", *id);
        } else if (!text.empty()) {
            textMember(w, "subject", scrubbed(text, 64));
        }
        signedMember(w, "frontmostPid", e.frontmostPid);
        member(w, "modifierFlagsMask", e.modifierFlagsMask);
        member(w, "elapsedMs", e.elapsedMs);
        member(w, "tapDisabledCount", e.tapDisabledCount);
        member(w, "eventKind", e.eventKind);
        member(w, "outcome", e.outcome);
        member(w, "flags", e.flags);
    });
}

std::string ShellDecisionRings::exportCaptureArbiterJSON(const std::vector<std::string>& heldClaims) const {
    // Passes the address even for an empty list, which is what keeps "heldClaims" present in this
    // document.
    return exportRing(captureArbiter_, "capture_arbiter", &heldClaims,
                      [&](json::Writer& w, const CaptureAndArbiterEntry& e) {
                          member(w, "seq", e.seq);
                          textMember(w, "ts", anchor_.iso8601String(e.uptimeNs));
                          // Written without a test for empty text, unlike the hot key subject.
                          textMember(w, "ownerSummary", scrubbed(e.ownerSummary.stringValue(), 64));
                          member(w, "heldDurationMs", e.heldDurationMs);
                          signedMember(w, "errorCode", e.errorCode);
                          member(w, "freezeMs", e.freezeMs);
                          member(w, "widthPx", e.widthPx);
                          member(w, "heightPx", e.heightPx);
                          member(w, "eventKind", e.eventKind);
                          member(w, "outcome", e.outcome);
                          member(w, "resourceMask", e.resourceMask);
                          member(w, "displayCount", e.displayCount);
                          member(w, "unmatchedDisplayCount", e.unmatchedDisplayCount);
                          member(w, "flags", e.flags);
                      });
}

std::string ShellDecisionRings::exportRelaySupervisorJSON() const {
    return exportRing(relaySupervisor_, "relay_supervisor", nullptr, [&](json::Writer& w, const RelayAndSupervisorEntry& e) {
        member(w, "seq", e.seq);
        textMember(w, "ts", anchor_.iso8601String(e.uptimeNs));
        // Allows 120 bytes after scrubbing, where the other free texts in these exports get 64.
        textMember(w, "detail", scrubbed(e.detail.stringValue(), 120));
        signedMember(w, "pid", e.pid);
        signedMember(w, "epoch", e.epoch);
        // Kept signed together with `pid` and `epoch`, because all three are signed in the entry.
        signedMember(w, "terminationStatus", e.terminationStatus);
        member(w, "httpOrWsCode", e.httpOrWsCode);
        member(w, "crashCount", e.crashCount);
        member(w, "subsystem", e.subsystem);
        member(w, "eventKind", e.eventKind);
        member(w, "outcome", e.outcome);
        member(w, "flags", e.flags);
    });
}

}  // namespace qel
