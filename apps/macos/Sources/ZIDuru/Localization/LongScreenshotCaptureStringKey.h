#pragma once
// Keys of the long-screenshot mode of a capture. Names leave out "longScreenshot.capture".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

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

template <>
struct KeyTable<LongScreenshotCaptureStringKey> {
    using enum LongScreenshotCaptureStringKey;
    static constexpr auto entries = std::to_array<KeyEntry<LongScreenshotCaptureStringKey>>({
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

template <>
inline constexpr bool declaresShellCatalogKey<LongScreenshotCaptureStringKey> = true;

}  // namespace qel::localization
