/*
 * Declares two independent records, a check result and a ring summary, with members() tables that
 * give each field its key and limits. A check holds its metrics by value and at most one remedy,
 * so a whole report can be copied without shared state. Unlike the neighbouring headers, the
 * enumerations are written by hand, and their raw texts stand in RawValues specializations at the
 * end. The two lists must therefore be edited together. The codecs of the two outer records are
 * declared extern here.
 */
#pragma once
// The body of the shell's self-diagnosis report: one record per check, one per decision ring.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct ShellDoctorCheck {
    // Machine-readable codes of checks, reasons and remedies.
    static constexpr json::decl::Text kCode{1, 96, "^[a-z][a-z0-9_.-]{0,95}$"};

    enum class Layer {
        installAndBundle,
        permissionsAndKeychain,
        serviceAndStorage,
        shellAndToolchain,
        networkProxyAndClock,
        nativeAddonsAndIndex,
        onDemandConnectivity,
    };
    enum class Status { pass, warn, fail, skipped };

    // One named reading. The value is text whatever it measures, so a number has to be formatted
    // by the writer and parsed by the reader.
    struct Metric {
        std::string key;
        std::string value;
        static constexpr auto members() {
            using namespace json::decl;
            // Keys may contain capitals, unlike kCode, and end at 1 + 63 = 64 characters. A value
            // may be empty, a key may not.
            return table(field<&Metric::key>("key", Text{1, 64, "^[a-zA-Z][a-zA-Z0-9_.-]{0,63}$"}),
                         field<&Metric::value>("value", Text{0, 256}));
        }
    };

    // A remedy the user can start from the report.
    struct Remediation {
        enum class Action {
            openSystemSettingsAccessibility,
            openSystemSettingsScreenRecording,
            openSystemSettingsInputMonitoring,
            openSystemSettingsLoginItems,
            moveToApplications,
            restartService,
            relaunchApp,
            openSettingsSection,
            runLiveProbe,
            openExternalDocs,
            // A remedy can exist with nothing to start. That differs from a check with no
            // remediation at all.
            none,
        };
        // The same three cases as the live probe's Kind in DiagnosticsReportCalls.h, but listed
        // separately, so a new kind must be added in both headers.
        enum class ProbeKind { selection, hotkey, capture };

        std::string remediationCode;
        // Value-initialized to the first case, openSystemSettingsAccessibility and not none, so
        // set it explicitly.
        Action action{};
        // The table does not tie this, probeKind or docsUrl to action. A reader that acts on
        // openSettingsSection, for example, must still test that the section is present.
        std::optional<std::string> settingsSection;
        std::optional<ProbeKind> probeKind;
        std::optional<std::string> docsUrl;
        static constexpr auto members() {
            using namespace json::decl;
            using R = Remediation;
            // The section allows hyphens but no dots or underscores, within 1 + 31 = 32
            // characters. For docsUrl an empty text is within the length but fails the pattern, so
            // leave the optional unset when there is no address.
            return table(field<&R::remediationCode>("remediationCode", kCode), field<&R::action>("action"),
                         field<&R::settingsSection>("settingsSection", Text{1, 32, "^[a-z][a-z0-9-]{0,31}$"}),
                         field<&R::probeKind>("probeKind"), field<&R::docsUrl>("docsUrl", Text{0, 512, "^https://"}));
        }
    };

    std::string id;
    Layer layer{};
    // Value-initialized to pass, the first case, so a check that has not run needs its status set
    // or it reads as a success.
    Status status{};
    std::string reasonCode;
    // A double, so fractions of a millisecond are kept.
    double durationMs = 0;
    std::vector<Metric> metrics;
    std::optional<Remediation> remediation;
    static constexpr auto members() {
        using namespace json::decl;
        using C = ShellDoctorCheck;
        // The duration may be 0 and ends at 60000, one minute. A reason code is required for each
        // status, pass included, because kCode does not admit an empty text.
        return table(field<&C::id>("id", kCode), field<&C::layer>("layer"), field<&C::status>("status"),
                     field<&C::reasonCode>("reasonCode", kCode), field<&C::durationMs>("durationMs", Number{0, 60000}),
                     field<&C::metrics>("metrics", Items{0, 32}), field<&C::remediation>("remediation"));
    }
};
// Metric and Remediation have no such line, so their codecs are instantiated wherever they are
// needed.
extern template struct json::Codec<ShellDoctorCheck>;

// One of the shell's bounded decision rings. lastEventAt is kept as written, not parsed as a date.
struct DecisionRingSummary {
    // The case is hotkeys in the plural, where ProbeKind has hotkey; the raw texts differ in the
    // same way.
    enum class RingId { selection, hotkeys, captureArbiter, relaySupervisor };

    RingId ringId{};
    // Starts at 0, below the accepted minimum of 1, so a default-made summary is not yet valid.
    std::int64_t capacity = 0;
    std::int64_t entryCount = 0;
    std::int64_t droppedCount = 0;
    std::optional<std::string> lastEventAt;
    std::int64_t recentAnomalyCount = 0;
    std::vector<std::string> heldResources;
    static constexpr auto members() {
        using namespace json::decl;
        using bridge_rules::kCount;
        using S = DecisionRingSummary;
        // Each range is fixed by itself: entryCount is held to 1024, the largest capacity there
        // can be, and not to the capacity of this ring. lastEventAt may have no value, as for a
        // ring without events, and heldResources may be empty.
        return table(field<&S::ringId>("ringId"), field<&S::capacity>("capacity", Int{1, 1024}),
                     field<&S::entryCount>("entryCount", Int{0, 1024}), field<&S::droppedCount>("droppedCount", kCount),
                     nullable<&S::lastEventAt>("lastEventAt", Text{0, 64}),
                     field<&S::recentAnomalyCount>("recentAnomalyCount", kCount),
                     field<&S::heldResources>("heldResources", Items{0, 16}));
    }
};
extern template struct json::Codec<DecisionRingSummary>;

}  // namespace qel

template <>
struct qel::RawValues<qel::ShellDoctorCheck::Layer> {
    using E = qel::ShellDoctorCheck::Layer;
    static constexpr std::string_view name = "Layer";
    // A case added to Layer needs its pair here as well. The array takes its size from the list,
    // so leaving one out still compiles.
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::installAndBundle, "install_and_bundle"},
        {E::permissionsAndKeychain, "permissions_and_keychain"},
        {E::serviceAndStorage, "service_and_storage"},
        {E::shellAndToolchain, "shell_and_toolchain"},
        {E::networkProxyAndClock, "network_proxy_and_clock"},
        {E::nativeAddonsAndIndex, "native_addons_and_index"},
        {E::onDemandConnectivity, "on_demand_connectivity"},
    });
};

template <>
struct qel::RawValues<qel::ShellDoctorCheck::Status> {
    using E = qel::ShellDoctorCheck::Status;
    static constexpr std::string_view name = "Status";
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::pass, "pass"}, {E::warn, "warn"}, {E::fail, "fail"}, {E::skipped, "skipped"}});
};

template <>
struct qel::RawValues<qel::ShellDoctorCheck::Remediation::Action> {
    using E = qel::ShellDoctorCheck::Remediation::Action;
    static constexpr std::string_view name = "Action";
    // The order follows the enumeration for ease of comparison, but each pair names its case, so
    // the mapping does not depend on position.
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::openSystemSettingsAccessibility, "open_system_settings_accessibility"},
        {E::openSystemSettingsScreenRecording, "open_system_settings_screen_recording"},
        {E::openSystemSettingsInputMonitoring, "open_system_settings_input_monitoring"},
        {E::openSystemSettingsLoginItems, "open_system_settings_login_items"},
        {E::moveToApplications, "move_to_applications"},
        {E::restartService, "restart_service"},
        {E::relaunchApp, "relaunch_app"},
        {E::openSettingsSection, "open_settings_section"},
        {E::runLiveProbe, "run_live_probe"},
        {E::openExternalDocs, "open_external_docs"},
        {E::none, "none"},
    });
};

template <>
struct qel::RawValues<qel::ShellDoctorCheck::Remediation::ProbeKind> {
    using E = qel::ShellDoctorCheck::Remediation::ProbeKind;
    static constexpr std::string_view name = "ProbeKind";
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::selection, "selection"}, {E::hotkey, "hotkey"}, {E::capture, "capture"}});
};

template <>
struct qel::RawValues<qel::DecisionRingSummary::RingId> {
    using E = qel::DecisionRingSummary::RingId;
    static constexpr std::string_view name = "RingId";
    // Only the two-word cases change spelling: captureArbiter becomes "capture_arbiter" and
    // relaySupervisor "relay_supervisor".
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::selection, "selection"},
        {E::hotkeys, "hotkeys"},
        {E::captureArbiter, "capture_arbiter"},
        {E::relaySupervisor, "relay_supervisor"},
    });
};
