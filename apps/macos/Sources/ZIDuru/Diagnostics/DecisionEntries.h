/*
 * Holds the records of selection, hot key, capture and relay decisions that the rings store by
 * value and the exporters later turn into JSON. Each of the four entry types offers `empty()`,
 * `seq`, `uptimeNs`, `isAnomaly()` and equality, which is what the ring's concept demands. A
 * recorder fills an entry and appends it; the ring then stamps `seq`, and a later update through
 * the ring can fill in fields that were not known yet. The probe trace and the flag bits serve the
 * selection entry and are not ring entries themselves.
 */
#pragma once
// The fixed-size entries the shell's decision rings hold. Plain values with their texts inline; the
// one-byte codes are assigned by the shell, which fills the entries. Outcome codes 0 and 1 are ordinary,
// 2 and above abnormal.

#include <cstdint>

#include "Diagnostics/InlineText64.h"

namespace qel {

// Bits of SelectionDecisionEntry::flags.
struct SelectionGateFlags {
    std::uint64_t rawValue = 0;
    static constexpr std::uint64_t hadCgLocation = 1;
    static constexpr std::uint64_t hadMouseDown = 2;
    static constexpr std::uint64_t shiftHeld = 4;
    static constexpr std::uint64_t mayHaveSelected = 8;
    static constexpr std::uint64_t cellsOnly = 16;
    static constexpr std::uint64_t heldAtPress = 32;
    static constexpr std::uint64_t heldAtRelease = 64;
    static constexpr std::uint64_t toggleListening = 128;
    static constexpr std::uint64_t admitted = 256;
    static constexpr std::uint64_t trusted = 512;
    static constexpr std::uint64_t secureInput = 1024;
    static constexpr std::uint64_t hasBounds = 2048;
    static constexpr std::uint64_t shown = 4096;
    static constexpr std::uint64_t busyMutexSkipped = 8192;
    // True when all the given bits are set, not just one of them: with rawValue 2, contains(2 | 4)
    // computes 2 & 6 = 2, which is not 6, so it is false. Asking for 0 gives true.
    bool contains(std::uint64_t bits) const { return (rawValue & bits) == bits; }
    friend bool operator==(const SelectionGateFlags&, const SelectionGateFlags&) = default;
};

// One selection probe, from which the shell fills an entry's attempt fields.
struct SelectionProbeTrace {
    std::int16_t lastAxError = 0;
    // Sixteen bits hold at most 65535. A larger number converted to this type wraps modulo 65536,
    // so 65536 would be stored as 0.
    std::uint16_t elapsedUs = 0;
    std::uint8_t roleCode = 0;
    std::uint8_t webAttrsMask = 0;
    bool busyMutexSkipped = false;
    static SelectionProbeTrace empty() { return {}; }
    friend bool operator==(const SelectionProbeTrace&, const SelectionProbeTrace&) = default;
};

struct SelectionDecisionEntry {
    std::uint64_t uptimeNs = 0;
    InlineText64 frontmostBundleId;
    // A plain integer made of SelectionGateFlags constants; the export writes it as one number, so
    // changing a bit's value changes the meaning of exported data.
    std::uint64_t flags = 0;
    // Set by the ring's append, which overwrites whatever the caller put here. Updates compare it
    // to detect that the slot has been reused.
    std::uint32_t seq = 0;
    std::int32_t frontmostPid = 0;
    std::uint16_t dragDistanceDeciPt = 0;
    std::int16_t attempt0AxError = 0;
    std::uint16_t attempt0ElapsedUs = 0;
    std::uint16_t interruptedAfterMs = 0;
    std::int16_t attempt1AxError = 0;
    std::uint16_t attempt1ElapsedUs = 0;
    std::uint8_t clickCount = 0;
    std::uint8_t activationMode = 0;
    std::uint8_t appFilter = 0;
    std::uint8_t attempt0Outcome = 0;
    std::uint8_t attempt0Role = 0;
    std::uint8_t attempt0WebAttrs = 0;
    std::uint8_t debounceState = 0;
    std::uint8_t interruptedBy = 0;
    std::uint8_t attempt1Outcome = 0;
    std::uint8_t selectionLengthBucket = 0;
    std::uint8_t dropStage = 0;

    static SelectionDecisionEntry empty() { return {}; }
    // The attempt outcomes and `dropStage` play no part here. Flags 1280 (1024 + 256) make an
    // anomaly through the secureInput bit, while 256 alone does not.
    bool isAnomaly() const {
        return attempt0AxError != 0 || attempt1AxError != 0 || (flags & SelectionGateFlags::secureInput) != 0;
    }
    friend bool operator==(const SelectionDecisionEntry&, const SelectionDecisionEntry&) = default;
};

struct HotKeyDecisionEntry {
    std::uint64_t uptimeNs = 0;
    InlineText64 subjectOrBundleId;
    std::uint32_t seq = 0;
    std::int32_t frontmostPid = 0;
    std::uint32_t modifierFlagsMask = 0;
    std::uint16_t elapsedMs = 0;
    std::uint16_t tapDisabledCount = 0;
    std::uint8_t eventKind = 0;
    std::uint8_t outcome = 0;
    std::uint8_t flags = 0;
    // Picks the export path for the text: true sends it to the bundle identifier redactor, false
    // to the free text scrubber. It must be set together with the text.
    bool subjectIsBundleId = false;

    static HotKeyDecisionEntry empty() { return {}; }
    bool isAnomaly() const { return tapDisabledCount != 0 || outcome >= 2; }
    friend bool operator==(const HotKeyDecisionEntry&, const HotKeyDecisionEntry&) = default;
};

struct CaptureAndArbiterEntry {
    std::uint64_t uptimeNs = 0;
    InlineText64 ownerSummary;
    std::uint32_t seq = 0;
    std::uint32_t heldDurationMs = 0;
    std::int32_t errorCode = 0;
    std::uint16_t freezeMs = 0;
    std::uint16_t widthPx = 0;
    std::uint16_t heightPx = 0;
    std::uint8_t eventKind = 0;
    std::uint8_t outcome = 0;
    std::uint8_t resourceMask = 0;
    std::uint8_t displayCount = 0;
    std::uint8_t unmatchedDisplayCount = 0;
    std::uint8_t flags = 0;

    static CaptureAndArbiterEntry empty() { return {}; }
    // The duration limit is exclusive: 30000 is still ordinary, 30001 is an anomaly. A negative
    // error code counts as much as a positive one.
    bool isAnomaly() const { return errorCode != 0 || heldDurationMs > 30000 || outcome >= 2; }
    friend bool operator==(const CaptureAndArbiterEntry&, const CaptureAndArbiterEntry&) = default;
};

struct RelayAndSupervisorEntry {
    std::uint64_t uptimeNs = 0;
    InlineText64 detail;
    std::uint32_t seq = 0;
    std::int32_t pid = 0;
    std::int32_t epoch = 0;
    std::int32_t terminationStatus = 0;
    std::uint16_t httpOrWsCode = 0;
    std::uint16_t crashCount = 0;
    std::uint8_t subsystem = 0;
    std::uint8_t eventKind = 0;
    std::uint8_t outcome = 0;
    std::uint8_t flags = 0;

    static RelayAndSupervisorEntry empty() { return {}; }
    // A code of 404 alone is ordinary and 503 is not. `terminationStatus` is not consulted.
    bool isAnomaly() const { return outcome >= 2 || crashCount != 0 || httpOrWsCode >= 500; }
    friend bool operator==(const RelayAndSupervisorEntry&, const RelayAndSupervisorEntry&) = default;
};

}  // namespace qel
