/*
 * Declares the report answer and the request and answer of a live probe. The report combines
 * fields of its own with lists of records from DoctorCheck.h, whose tables check each entry while
 * the table here limits how many there are. The probe request names a kind, and the answer returns
 * a probe id, a kind and the duration. Cases and raw texts of the enumerations come from shared
 * macro lists. The codecs are declared extern after the RawValues specializations they depend on.
 */
#pragma once
// The shell's self-report (versions, the agent service's state, doctor checks, decision rings), and
// starting a live probe of one kind, whose readings then arrive as events.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/DoctorCheck.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_DIAGNOSTICS_PROBE_KIND_CASES(X) X(selection, "selection") X(hotkey, "hotkey") X(capture, "capture")
// Adding a state here extends both ServiceState and its raw texts; the receiving side must know
// the new text as well.
#define QEL_DIAGNOSTICS_SERVICE_STATE_CASES(X) \
    X(idle, "idle")                            \
    X(starting, "starting")                    \
    X(running, "running")                      \
    X(restarting, "restarting")                \
    X(unavailable, "unavailable")
// Raw values in snake case, unlike the case names.
#define QEL_DIAGNOSTICS_SERVICE_FAILURE_CODE_CASES(X)      \
    X(serviceStarting, "service_starting")                 \
    X(serviceStartFailed, "service_start_failed")          \
    X(serviceStoppedTooOften, "service_stopped_too_often") \
    X(serviceNotRunning, "service_not_running")

namespace qel {

namespace diagnostics_report_calls {
// The lower limit is 0, so an empty time, version or build number is accepted.
inline constexpr json::decl::Text kShortText{0, 64};
}  // namespace diagnostics_report_calls

struct DiagnosticsShellReportResult {
    enum class ServiceState { QEL_DIAGNOSTICS_SERVICE_STATE_CASES(QEL_RAW_CASE) };
    enum class ServiceFailureCode { QEL_DIAGNOSTICS_SERVICE_FAILURE_CODE_CASES(QEL_RAW_CASE) };
    std::string capturedAt;  // as text: only its length is checked
    std::string appVersion;
    std::string buildNumber;
    bool isDevelopment = false;
    ServiceState serviceState{};
    // The failure code and the summary are separate optionals, and the table ties neither to
    // serviceState. Test each on its own: a code may come without a summary, and a state of
    // unavailable does not promise either.
    std::optional<ServiceFailureCode> serviceFailureCode;
    std::optional<std::string> serviceFailureSummary;
    std::vector<ShellDoctorCheck> checks;
    std::vector<DecisionRingSummary> rings;
    static constexpr auto members() {
        using namespace json::decl;
        using diagnostics_report_calls::kShortText;
        using R = DiagnosticsShellReportResult;
        // At most 48 checks and 8 rings, and both lists may be empty. Neither is asked for
        // distinct entries, so do not use a check id or a ring id as a unique key without handling
        // repeats.
        return table(field<&R::capturedAt>("capturedAt", kShortText), field<&R::appVersion>("appVersion", kShortText),
                     field<&R::buildNumber>("buildNumber", kShortText), field<&R::isDevelopment>("isDevelopment"),
                     field<&R::serviceState>("serviceState"), nullable<&R::serviceFailureCode>("serviceFailureCode"),
                     nullable<&R::serviceFailureSummary>("serviceFailureSummary", Text{0, 240}),
                     field<&R::checks>("checks", Items{0, 48}), field<&R::rings>("rings", Items{0, 8}));
    }
};

struct DiagnosticsLiveProbeStartParams {
    // Made from the same list as the Kind in the result, yet a distinct type. The cases are in the
    // same order, but passing one to the other needs an explicit conversion.
    enum class Kind { QEL_DIAGNOSTICS_PROBE_KIND_CASES(QEL_RAW_CASE) };
    Kind kind{};  // the duration is the shell's choice
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&DiagnosticsLiveProbeStartParams::kind>("kind"));
    }
};

struct DiagnosticsLiveProbeStartResult {
    enum class Kind { QEL_DIAGNOSTICS_PROBE_KIND_CASES(QEL_RAW_CASE) };
    std::string probeId;
    Kind kind{};
    // Starts at 0, outside the accepted range, so it has to be set before the answer is valid.
    std::int64_t durationMs = 0;
    static constexpr auto members() {
        using namespace json::decl;
        using R = DiagnosticsLiveProbeStartResult;
        // The duration runs from 1000 to 10000, which is 1 to 10 seconds in milliseconds, both
        // ends included. The probe id must not be empty.
        return table(field<&R::probeId>("probeId", Text{1, 64}), field<&R::kind>("kind"),
                     field<&R::durationMs>("durationMs", Int{1000, 10000}));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::DiagnosticsShellReportResult::ServiceState> {
    QEL_RAW_MEMBERS(qel::DiagnosticsShellReportResult::ServiceState, "ServiceState",
                    QEL_DIAGNOSTICS_SERVICE_STATE_CASES)
};
// Here the raw text differs from the case name: serviceStarting is written "service_starting".
// Renaming a case leaves the wire unchanged, while editing its text changes it.
template <>
struct qel::RawValues<qel::DiagnosticsShellReportResult::ServiceFailureCode> {
    QEL_RAW_MEMBERS(qel::DiagnosticsShellReportResult::ServiceFailureCode, "ServiceFailureCode",
                    QEL_DIAGNOSTICS_SERVICE_FAILURE_CODE_CASES)
};
// Each Kind has its own specialization, because RawValues is looked up by type and the shared list
// does not make the two types one.
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeStartParams::Kind> {
    QEL_RAW_MEMBERS(qel::DiagnosticsLiveProbeStartParams::Kind, "Kind", QEL_DIAGNOSTICS_PROBE_KIND_CASES)
};
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeStartResult::Kind> {
    QEL_RAW_MEMBERS(qel::DiagnosticsLiveProbeStartResult::Kind, "Kind", QEL_DIAGNOSTICS_PROBE_KIND_CASES)
};

extern template struct qel::json::Codec<qel::DiagnosticsShellReportResult>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeStartParams>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeStartResult>;
