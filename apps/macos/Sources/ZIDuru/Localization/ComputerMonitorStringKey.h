/*
 * Ties a scoped enumeration to the dotted strings that stand for its members, so that code can
 * pass typed keys while the strings stay in one table. The enumeration has to come first, because
 * the `qel::RawValues` specialization below it names the enumerators. Only `RawValues.h` is
 * included, and `declaresShellCatalogKey` is not specialized here.
 */
#pragma once
// Keys of the computer monitor window.
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "platform/enums/RawValues.h"

namespace qel::localization {

// An enumerator added here needs a row of its own in the table below, which is where it gets its
// text. Unlike in the sibling key files, the names repeat the leading group: `computerMonitorLive`
// stands for "computerMonitor.live".
enum class ComputerMonitorStringKey {
    computerMonitorTitle,
    computerMonitorSourceCount,
    computerMonitorEmptyTitle,
    computerMonitorEmptyDetail,
    computerMonitorEnlarge,
    computerMonitorAllSources,
    computerMonitorPreviousSource,
    computerMonitorNextSource,
    computerMonitorKeepOnTop,
    computerMonitorLive,
    computerMonitorStarting,
    computerMonitorBlank,
    computerMonitorSuspended,
    computerMonitorCaptureFailed,
    computerMonitorLocked,
    computerMonitorLockedDetail,
    computerMonitorTargetUnavailable,
    computerMonitorPermission,
    computerMonitorOpenPrivacySettings,
    computerMonitorDisconnected,
    computerMonitorSharedSource,
};

}  // namespace qel::localization

// Stands outside `qel::localization` because a template is specialized in a namespace that
// encloses it. The `using enum` lets the rows name enumerators without qualification, and only
// inside this struct.
template <>
struct qel::RawValues<qel::localization::ComputerMonitorStringKey> {
    using enum qel::localization::ComputerMonitorStringKey;
    // The row type is spelled out because bare braces give `std::to_array` nothing to deduce it
    // from; the array length does follow from the rows.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::ComputerMonitorStringKey>>({
        {computerMonitorTitle, "computerMonitor.title"},
        {computerMonitorSourceCount, "computerMonitor.sourceCount"},
        {computerMonitorEmptyTitle, "computerMonitor.emptyTitle"},
        {computerMonitorEmptyDetail, "computerMonitor.emptyDetail"},
        {computerMonitorEnlarge, "computerMonitor.enlarge"},
        {computerMonitorAllSources, "computerMonitor.allSources"},
        {computerMonitorPreviousSource, "computerMonitor.previousSource"},
        {computerMonitorNextSource, "computerMonitor.nextSource"},
        {computerMonitorKeepOnTop, "computerMonitor.keepOnTop"},
        {computerMonitorLive, "computerMonitor.live"},
        {computerMonitorStarting, "computerMonitor.starting"},
        {computerMonitorBlank, "computerMonitor.blank"},
        {computerMonitorSuspended, "computerMonitor.suspended"},
        {computerMonitorCaptureFailed, "computerMonitor.captureFailed"},
        {computerMonitorLocked, "computerMonitor.locked"},
        {computerMonitorLockedDetail, "computerMonitor.lockedDetail"},
        {computerMonitorTargetUnavailable, "computerMonitor.targetUnavailable"},
        {computerMonitorPermission, "computerMonitor.permission"},
        {computerMonitorOpenPrivacySettings, "computerMonitor.openPrivacySettings"},
        {computerMonitorDisconnected, "computerMonitor.disconnected"},
        {computerMonitorSharedSource, "computerMonitor.sharedSource"},
    });
};
