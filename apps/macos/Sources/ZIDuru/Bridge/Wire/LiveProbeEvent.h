/*
 * Defines a tagged union of three records, each with a member table that fixes its JSON names,
 * limits and nullable members. All three open with the same probe id, stamp, remaining time and
 * ended reason, then add readings of their own and close with an outcome code. A literal in each
 * table ties the record to the union's discriminator, and the RawValues specialisations after the
 * types supply the texts of their enumerations.
 */
#pragma once
// One reading of a running diagnostics live probe: a selection, hotkey or capture reading, chosen by
// "kind". The three ended-reason enumerations are distinct types with the same raw values.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_LIVE_PROBE_ENDED_REASON_CASES(X) \
    X(running, "running")                    \
    X(timeout, "timeout")                    \
    X(stopped, "stopped")                    \
    X(windowClosed, "window_closed")

namespace qel {

namespace live_probe_events {
// These limits are shared by the three records, so changing one here changes what every kind of
// reading accepts.
inline constexpr json::decl::Text kProbeId{1, 64};
inline constexpr json::decl::Text kStamp{0, 64};  // plain text, not a date-time
// From nothing left up to ten seconds, both ends included; 10001 is out of range.
inline constexpr json::decl::Int kRemainingMs{0, 10000};
// The pattern and the length agree: one lower-case letter plus up to 95 further characters makes
// 96. "a.b-1" fits, while "Ready" and "1st" fail on their first character.
inline constexpr json::decl::Text kOutcome{1, 96, "^[a-z][a-z0-9_.-]{0,95}$"};
}  // namespace live_probe_events

// Holds exactly one reading. The alternative held in the variant decides the kind, so no separate
// kind member has to be kept in step with it.
struct DiagnosticsLiveProbeEventEvent {
    // A reading about the current selection. It carries the length of the selected text and not
    // the text itself.
    struct Selection {
        enum class EndedReason { QEL_LIVE_PROBE_ENDED_REASON_CASES(QEL_RAW_CASE) };
        std::string probeId;
        std::string ts;
        std::int64_t remainingMs;
        EndedReason endedReason;
        bool axTrusted;
        // An empty optional stands for JSON null. The table also accepts an empty string here, so
        // the two remain different values.
        std::optional<std::string> frontmostBundleId;
        bool excludedByAppRule;
        std::optional<std::string> axRole;
        std::int64_t selectedLength;
        std::string gateOutcome;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace live_probe_events;
            using S = Selection;
            // The literal has no C++ member behind it: the tag is a constant of the record's type.
            // Its key must stay equal to the one in unionInfo, and its text must differ from those
            // of the other alternatives.
            return table(literal("kind", "selection"), field<&S::probeId>("probeId", kProbeId), field<&S::ts>("ts", kStamp),
                         field<&S::remainingMs>("remainingMs", kRemainingMs), field<&S::endedReason>("endedReason"),
                         field<&S::axTrusted>("axTrusted"), nullable<&S::frontmostBundleId>("frontmostBundleId", Text{0, 255}),
                         field<&S::excludedByAppRule>("excludedByAppRule"), nullable<&S::axRole>("axRole", Text{0, 64}),
                         field<&S::selectedLength>("selectedLength", bridge_rules::kCount),
                         field<&S::gateOutcome>("gateOutcome", kOutcome));
        }
    };
    // A reading about shortcut handling: three state flags, the shortcut that matched, if there
    // was one, and the outcome of the handoff.
    struct Hotkey {
        enum class EndedReason { QEL_LIVE_PROBE_ENDED_REASON_CASES(QEL_RAW_CASE) };
        std::string probeId;
        std::string ts;
        std::int64_t remainingMs;
        EndedReason endedReason;
        bool secureInputEnabled;
        bool postEventTrusted;
        bool globalMonitorActive;
        // Null when there is no matched shortcut to report; otherwise at most 128 long.
        std::optional<std::string> matchedShortcutId;
        // Checked as a plain number within the range used for counts. Nothing here names or tests
        // single bits, so a reader must interpret them itself.
        std::int64_t modifierFlagsMask;
        std::string handoffOutcome;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace live_probe_events;
            using H = Hotkey;
            return table(literal("kind", "hotkey"), field<&H::probeId>("probeId", kProbeId), field<&H::ts>("ts", kStamp),
                         field<&H::remainingMs>("remainingMs", kRemainingMs), field<&H::endedReason>("endedReason"),
                         field<&H::secureInputEnabled>("secureInputEnabled"), field<&H::postEventTrusted>("postEventTrusted"),
                         field<&H::globalMonitorActive>("globalMonitorActive"),
                         nullable<&H::matchedShortcutId>("matchedShortcutId", Text{0, 128}),
                         field<&H::modifierFlagsMask>("modifierFlagsMask", bridge_rules::kCount),
                         field<&H::handoffOutcome>("handoffOutcome", kOutcome));
        }
    };
    // A reading about screen capture: permission, displays, readiness and whether the interactive
    // hold is taken, with an optional summary of its owner.
    struct Capture {
        enum class EndedReason { QEL_LIVE_PROBE_ENDED_REASON_CASES(QEL_RAW_CASE) };
        std::string probeId;
        std::string ts;
        std::int64_t remainingMs;
        EndedReason endedReason;
        bool screenRecordingTrusted;
        // The table allows 0 to 16, so having no display is a valid reading and 17 is not.
        std::int64_t displayCount;
        bool sdrFreezeReady;
        bool arbiterInteractiveHeld;
        // Independent of arbiterInteractiveHeld as far as the table goes: no rule here requires a
        // summary when the flag is true, or null when it is false.
        std::optional<std::string> heldOwnerSummary;
        std::string gateOutcome;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace live_probe_events;
            using C = Capture;
            return table(literal("kind", "capture"), field<&C::probeId>("probeId", kProbeId), field<&C::ts>("ts", kStamp),
                         field<&C::remainingMs>("remainingMs", kRemainingMs), field<&C::endedReason>("endedReason"),
                         field<&C::screenRecordingTrusted>("screenRecordingTrusted"),
                         field<&C::displayCount>("displayCount", Int{0, 16}), field<&C::sdrFreezeReady>("sdrFreezeReady"),
                         field<&C::arbiterInteractiveHeld>("arbiterInteractiveHeld"),
                         nullable<&C::heldOwnerSummary>("heldOwnerSummary", Text{0, 128}),
                         field<&C::gateOutcome>("gateOutcome", kOutcome));
        }
    };
    // A new kind needs its record added here, a literal with a fresh tag, a RawValues
    // specialisation if it has its own enumeration, and a codec line both below and in the .cpp
    // file.
    std::variant<Selection, Hotkey, Capture> value;
    // Gives the union's name and the JSON key whose text selects the alternative: "hotkey" under
    // "kind" leads to Hotkey.
    static constexpr json::UnionInfo unionInfo() { return {"DiagnosticsLiveProbeEventEvent", "kind"}; }
};

}  // namespace qel

// Each nested EndedReason needs its own specialisation, because one written for Selection's type
// does not apply to the others. It has to be declared before any code makes use of the raw values
// of that type.
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeEventEvent::Selection::EndedReason> {
    QEL_RAW_MEMBERS(qel::DiagnosticsLiveProbeEventEvent::Selection::EndedReason, "EndedReason",
                    QEL_LIVE_PROBE_ENDED_REASON_CASES)
};
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeEventEvent::Hotkey::EndedReason> {
    QEL_RAW_MEMBERS(qel::DiagnosticsLiveProbeEventEvent::Hotkey::EndedReason, "EndedReason",
                    QEL_LIVE_PROBE_ENDED_REASON_CASES)
};
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeEventEvent::Capture::EndedReason> {
    QEL_RAW_MEMBERS(qel::DiagnosticsLiveProbeEventEvent::Capture::EndedReason, "EndedReason",
                    QEL_LIVE_PROBE_ENDED_REASON_CASES)
};

// Suppresses implicit instantiation in the files that include this header; the definitions are in
// LiveProbeEvent.cpp.
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent::Selection>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent::Hotkey>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeEventEvent::Capture>;
