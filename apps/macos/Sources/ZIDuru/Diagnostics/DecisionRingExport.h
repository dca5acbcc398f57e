#pragma once
// The shell's four decision rings and their export for the diagnostics bundle. The shell records into
// the rings; an export copies a ring through its snapshot (the ring keeps recording), converts uptime
// stamps to wall-clock text with the anchor, redacts application bundle identifiers and scrubs free
// text with this process's anchors, then writes one compact JSON document with keys sorted and "/"
// as "\/". Exports never change the rings; exporting twice without new entries gives the same bytes.
//
// Envelope: {"capacity","droppedCount","entries","heldClaims" (capture ring only),"ringId","totalRecorded"}.

#include <cstdint>
#include <string>
#include <vector>

#include "Diagnostics/DecisionEntries.h"
#include "Diagnostics/DecisionRing.h"
#include "Diagnostics/MonotonicTimestampAnchor.h"

namespace qel {

class ShellDecisionRings final {
public:
    // One capacity for the four rings: a power of two >= 1 (std::invalid_argument otherwise).
    ShellDecisionRings(std::int64_t capacity, MonotonicTimestampAnchor anchor);

    InlineDecisionRing<SelectionDecisionEntry>& selection() { return selection_; }
    InlineDecisionRing<HotKeyDecisionEntry>& hotkeys() { return hotkeys_; }
    InlineDecisionRing<CaptureAndArbiterEntry>& captureArbiter() { return captureArbiter_; }
    InlineDecisionRing<RelayAndSupervisorEntry>& relaySupervisor() { return relaySupervisor_; }
    const MonotonicTimestampAnchor& anchor() const { return anchor_; }

    std::string exportSelectionJSON() const;
    std::string exportHotKeysJSON() const;
    // The first 16 claims, each scrubbed to at most 64 bytes; always present (empty list for none).
    std::string exportCaptureArbiterJSON(const std::vector<std::string>& heldClaims) const;
    std::string exportRelaySupervisorJSON() const;

    static constexpr std::size_t maxHeldClaims = 16;

private:
    InlineDecisionRing<SelectionDecisionEntry> selection_;
    InlineDecisionRing<HotKeyDecisionEntry> hotkeys_;
    InlineDecisionRing<CaptureAndArbiterEntry> captureArbiter_;
    InlineDecisionRing<RelayAndSupervisorEntry> relaySupervisor_;
    MonotonicTimestampAnchor anchor_;
};

}  // namespace qel
