#pragma once
// The shell's self-report (versions, the agent service's state, doctor checks, decision rings), and
// starting a live probe of one kind, whose readings then arrive as events.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/DoctorCheck.h"
#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

namespace diagnostics_report_calls {
inline constexpr json::decl::Text kShortText{0, 64};
inline constexpr RawTexts<3> kProbeKindTexts{"Kind", {"selection", "hotkey", "capture"}};
}  // namespace diagnostics_report_calls

struct DiagnosticsShellReportResult {
    enum class ServiceState { idle, starting, running, restarting, unavailable };
    enum class ServiceFailureCode { serviceStarting, serviceStartFailed, serviceStoppedTooOften, serviceNotRunning };
    std::string capturedAt;  // as text: only its length is checked
    std::string appVersion;
    std::string buildNumber;
    bool isDevelopment = false;
    ServiceState serviceState{};
    std::optional<ServiceFailureCode> serviceFailureCode;
    std::optional<std::string> serviceFailureSummary;
    std::vector<ShellDoctorCheck> checks;
    std::vector<DecisionRingSummary> rings;
    static constexpr auto members() {
        using namespace json::decl;
        using diagnostics_report_calls::kShortText;
        using R = DiagnosticsShellReportResult;
        return table(field<&R::capturedAt>("capturedAt", kShortText), field<&R::appVersion>("appVersion", kShortText),
                     field<&R::buildNumber>("buildNumber", kShortText), field<&R::isDevelopment>("isDevelopment"),
                     field<&R::serviceState>("serviceState"), nullable<&R::serviceFailureCode>("serviceFailureCode"),
                     nullable<&R::serviceFailureSummary>("serviceFailureSummary", Text{0, 240}),
                     field<&R::checks>("checks", Items{0, 48}), field<&R::rings>("rings", Items{0, 8}));
    }
};

struct DiagnosticsLiveProbeStartParams {
    enum class Kind { selection, hotkey, capture };
    Kind kind{};  // the duration is the shell's choice
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&DiagnosticsLiveProbeStartParams::kind>("kind"));
    }
};

struct DiagnosticsLiveProbeStartResult {
    enum class Kind { selection, hotkey, capture };
    std::string probeId;
    Kind kind{};
    std::int64_t durationMs = 0;
    static constexpr auto members() {
        using namespace json::decl;
        using R = DiagnosticsLiveProbeStartResult;
        return table(field<&R::probeId>("probeId", Text{1, 64}), field<&R::kind>("kind"),
                     field<&R::durationMs>("durationMs", Int{1000, 10000}));
    }
};

namespace diagnostics_report_calls {
inline constexpr RawTexts<5> kServiceStateTexts{"ServiceState",
                                                {"idle", "starting", "running", "restarting", "unavailable"}};
// Raw values in snake case, unlike the case names.
inline constexpr RawTexts<4> kServiceFailureCodeTexts{
    "ServiceFailureCode",
    {"service_starting", "service_start_failed", "service_stopped_too_often", "service_not_running"}};
}  // namespace diagnostics_report_calls

}  // namespace qel

template <>
struct qel::RawValues<qel::DiagnosticsShellReportResult::ServiceState>
    : qel::RawTable<qel::DiagnosticsShellReportResult::ServiceState, qel::diagnostics_report_calls::kServiceStateTexts> {};
template <>
struct qel::RawValues<qel::DiagnosticsShellReportResult::ServiceFailureCode>
    : qel::RawTable<qel::DiagnosticsShellReportResult::ServiceFailureCode,
                    qel::diagnostics_report_calls::kServiceFailureCodeTexts> {};
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeStartParams::Kind>
    : qel::RawTable<qel::DiagnosticsLiveProbeStartParams::Kind, qel::diagnostics_report_calls::kProbeKindTexts> {};
template <>
struct qel::RawValues<qel::DiagnosticsLiveProbeStartResult::Kind>
    : qel::RawTable<qel::DiagnosticsLiveProbeStartResult::Kind, qel::diagnostics_report_calls::kProbeKindTexts> {};

extern template struct qel::json::Codec<qel::DiagnosticsShellReportResult>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeStartParams>;
extern template struct qel::json::Codec<qel::DiagnosticsLiveProbeStartResult>;
