/*
 * Adds the diagnostics bundle, environment and crash summary types to the registry. Most entries
 * come from add<T> and support every operation. InlineText64 is put together by hand with an
 * outcome decoder and a strict decode only, so code that walks all entries must test roundTrip,
 * members and kinds for null before using them.
 */
#include "Diagnostics/CrashSummaryRecords.h"
#include "Diagnostics/DiagnosticsBundleRecords.h"
#include "Diagnostics/DiagnosticsEnvironmentRecord.h"
#include "Diagnostics/DiagnosticsManifest.h"
#include "Diagnostics/InlineText64.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerDiagnostics(Registry& r) {
    using M = DiagnosticsBundleManifest;
    using E = DiagnosticsEnvironmentRecord;
    r.add<M>("DiagnosticsBundleManifest");
    r.add<M::Consent>("DiagnosticsBundleManifest.Consent");
    r.add<M::Budgets>("DiagnosticsBundleManifest.Budgets");
    r.add<M::Totals>("DiagnosticsBundleManifest.Totals");
    r.add<M::FileEntry>("DiagnosticsBundleManifest.FileEntry");
    r.add<BundleFileStatus>("BundleFileStatus");
    r.add<ScrubberAbortReason>("ScrubberAbortReason");
    r.add<DiagnosticsTriggerSurface>("DiagnosticsTriggerSurface");
    // The aliases shorten the C++ side only. The strings keep the full outer name, since that is
    // what find compares.
    r.add<E>("DiagnosticsEnvironmentRecord");
    r.add<E::AppIdentityRecord>("DiagnosticsEnvironmentRecord.AppIdentityRecord");
    r.add<E::HostHardwareRecord>("DiagnosticsEnvironmentRecord.HostHardwareRecord");
    r.add<E::BundlePlacementRecord>("DiagnosticsEnvironmentRecord.BundlePlacementRecord");
    r.add<E::SigningHealthRecord>("DiagnosticsEnvironmentRecord.SigningHealthRecord");
    r.add<E::PermissionSnapshotRecord>("DiagnosticsEnvironmentRecord.PermissionSnapshotRecord");
    r.add<E::SelectionToolbarSnapshotRecord>("DiagnosticsEnvironmentRecord.SelectionToolbarSnapshotRecord");
    r.add<E::DisplayGeometryRecord>("DiagnosticsEnvironmentRecord.DisplayGeometryRecord");
    r.add<E::SystemProxyFlagsRecord>("DiagnosticsEnvironmentRecord.SystemProxyFlagsRecord");
    r.add<E::EnterpriseCaSnapshotRecord>("DiagnosticsEnvironmentRecord.EnterpriseCaSnapshotRecord");
    // The registered name differs from the C++ type here:
    // find("DiagnosticsBundleBuilder.PreviewItem") gives the entry, and "DiagnosticsPreviewItem"
    // gives null.
    r.add<DiagnosticsPreviewItem>("DiagnosticsBundleBuilder.PreviewItem");
    r.add<DiagnosticsPreviewResult>("DiagnosticsBundleBuilder.PreviewResult");
    // A cut text reads back marked as cut, and the mark is not written: no round trip by design.
    r.add("InlineText64", Entry{Decoder(json::decodeOutcome<InlineText64>), nullptr, decodeOnly<InlineText64>, nullptr});
    r.add<ServiceProcessExitRecord>("ServiceProcessExitRecord");
    // The crash summary types are also registered under an outer name that is not part of their
    // C++ name; CrashSummaryDocument even becomes SummaryDocument after the dot.
    r.add<CrashFrameSummary>("IpsCrashSummarizer.CrashFrameSummary");
    r.add<IpsReportSummary>("IpsCrashSummarizer.IpsReportSummary");
    r.add<CrashSummaryDocument>("IpsCrashSummarizer.SummaryDocument");
}

}  // namespace qel::registry
