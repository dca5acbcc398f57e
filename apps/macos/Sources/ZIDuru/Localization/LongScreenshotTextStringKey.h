/*
 * Supplies typed keys, their dotted texts and the flag through which `ShellText` accepts them, in
 * the order in which each part needs the one before.
 */
#pragma once
// Keys of the text-selection mode over a stitched long screenshot. Names leave out
// "longScreenshot.text".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

// `doneTooltip` and `copyTooltip` are not the keys of the same name in
// `LongScreenshotCardStringKey`; their texts begin with "longScreenshot.text".
enum class LongScreenshotTextStringKey {
    select,
    selectTooltip,
    doneTooltip,
    hintMarquee,
    hintPan,
    hintExit,
    marqueeCount,
    row,
    runTooltip,
    copyTooltip,
    running,
    results,
    resultsTooltip,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::LongScreenshotTextStringKey> {
    using enum qel::localization::LongScreenshotTextStringKey;
    // The three hints form a group with a dot, so `hintPan` becomes "hint.pan", but `marqueeCount`
    // and the tooltips stay one word. The card's table writes its hints without the dot.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::LongScreenshotTextStringKey>>({
        {select, "longScreenshot.text.select"},
        {selectTooltip, "longScreenshot.text.selectTooltip"},
        {doneTooltip, "longScreenshot.text.doneTooltip"},
        {hintMarquee, "longScreenshot.text.hint.marquee"},
        {hintPan, "longScreenshot.text.hint.pan"},
        {hintExit, "longScreenshot.text.hint.exit"},
        {marqueeCount, "longScreenshot.text.marqueeCount"},
        {row, "longScreenshot.text.row"},
        {runTooltip, "longScreenshot.text.runTooltip"},
        {copyTooltip, "longScreenshot.text.copyTooltip"},
        {running, "longScreenshot.text.running"},
        {results, "longScreenshot.text.results"},
        {resultsTooltip, "longScreenshot.text.resultsTooltip"},
    });
};

namespace qel::localization {

// Lets the constrained call operator of `ShellText` take part in overload resolution for this
// type.
template <>
inline constexpr bool declaresShellCatalogKey<LongScreenshotTextStringKey> = true;

}  // namespace qel::localization
