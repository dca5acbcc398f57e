/*
 * Maps typed keys to dotted key texts and opts the enumeration in to direct use with `ShellText`.
 * The enumeration, its raw-value table and the opt-in flag depend on each other in that order, and
 * the `ShellCatalogKey` concept needs both the table and the flag.
 */
#pragma once
// Keys of exporting diagnostics and of the recovery dialog. Names leave out a leading
// "diagnostics".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

// The alias at the end has the same value as `exportPanelBusy`, 8, so both give
// "diagnostics.export.panelBusy", and a switch that lists both does not compile.
enum class DiagnosticsStringKey {
    menuExportDiagnostics,
    errorExportDiagnosticsTitle,
    errorExportDiagnosticsMessage,
    exportConfirmTitle,
    exportConfirmMessage,
    exportIncludeCrashes,
    exportSaveButton,
    exportCancelButton,
    exportPanelBusy,
    recoveryTitleTimeout,
    recoveryTitleCrashed,
    recoveryBodyServiceFailed,
    recoveryBodyRendererStalled,
    recoveryBodyDevHint,
    recoveryActionRestartService,
    recoveryActionExportDiagnostics,
    recoveryActionReloadPage,
    // New cases belong above the alias that follows. An enumerator without a value continues from
    // the one before it, so one placed after the alias would get 9, which is already
    // `recoveryTitleTimeout`.
    recoveryFeedbackExported,

    // A second name for `exportPanelBusy`, not a case of its own (absent from allCases).
    exportPanelAlreadyOpen = exportPanelBusy,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::DiagnosticsStringKey> {
    using enum qel::localization::DiagnosticsStringKey;
    // The texts have three different roots, "menu", "error" and "diagnostics", so a text cannot be
    // built from the enumerator name by adding one prefix.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::DiagnosticsStringKey>>({
        {menuExportDiagnostics, "menu.exportDiagnostics"},
        {errorExportDiagnosticsTitle, "error.exportDiagnostics.title"},
        {errorExportDiagnosticsMessage, "error.exportDiagnostics.message"},
        {exportConfirmTitle, "diagnostics.export.confirmTitle"},
        {exportConfirmMessage, "diagnostics.export.confirmMessage"},
        {exportIncludeCrashes, "diagnostics.export.includeCrashes"},
        {exportSaveButton, "diagnostics.export.saveButton"},
        {exportCancelButton, "diagnostics.export.cancelButton"},
        {exportPanelBusy, "diagnostics.export.panelBusy"},
        {recoveryTitleTimeout, "diagnostics.recovery.title.timeout"},
        {recoveryTitleCrashed, "diagnostics.recovery.title.crashed"},
        {recoveryBodyServiceFailed, "diagnostics.recovery.body.serviceFailed"},
        {recoveryBodyRendererStalled, "diagnostics.recovery.body.rendererStalled"},
        {recoveryBodyDevHint, "diagnostics.recovery.body.devHint"},
        {recoveryActionRestartService, "diagnostics.recovery.action.restartService"},
        {recoveryActionExportDiagnostics, "diagnostics.recovery.action.exportDiagnostics"},
        {recoveryActionReloadPage, "diagnostics.recovery.action.reloadPage"},
        {recoveryFeedbackExported, "diagnostics.recovery.feedback.exported"},
    });
};

namespace qel::localization {

// Has to be visible before the flag is first used for this type. A `ShellText` made from a
// `Lookup` tries the key text as a `ShellStringKey` and otherwise answers the key text itself; one
// made from a `Catalog` passes it on.
template <>
inline constexpr bool declaresShellCatalogKey<DiagnosticsStringKey> = true;

}  // namespace qel::localization
