/*
 * Gives typed keys their dotted texts and then marks the enumeration as one that `ShellText`
 * accepts, which takes both the table and the flag.
 */
#pragma once
// Keys of the long-screenshot mode of a capture. Names leave out "longScreenshot.capture".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

// Names are unique only within this enumeration; as it is scoped, a plain word such as `name` does
// not clash with code elsewhere.
enum class LongScreenshotCaptureStringKey {
    name,
    tooltipAvailable,
    tooltipChecking,
    tooltipNotScrollable,
    tooltipSpansDisplays,
    barAutoScroll,
    barPauseScroll,
    sizeLabel,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::LongScreenshotCaptureStringKey> {
    using enum qel::localization::LongScreenshotCaptureStringKey;
    // A text is not a mechanical rewrite of the name: `tooltipChecking` gains a dot and becomes
    // "tooltip.checking", while `sizeLabel` stays one word.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::LongScreenshotCaptureStringKey>>({
        {name, "longScreenshot.capture.name"},
        {tooltipAvailable, "longScreenshot.capture.tooltip.available"},
        {tooltipChecking, "longScreenshot.capture.tooltip.checking"},
        {tooltipNotScrollable, "longScreenshot.capture.tooltip.notScrollable"},
        {tooltipSpansDisplays, "longScreenshot.capture.tooltip.spansDisplays"},
        {barAutoScroll, "longScreenshot.capture.bar.autoScroll"},
        {barPauseScroll, "longScreenshot.capture.bar.pauseScroll"},
        {sizeLabel, "longScreenshot.capture.sizeLabel"},
    });
};

namespace qel::localization {

// Completes the `ShellCatalogKey` concept, whose other half, `qel::RawEnum`, concerns the
// enumeration itself.
template <>
inline constexpr bool declaresShellCatalogKey<LongScreenshotCaptureStringKey> = true;

}  // namespace qel::localization
