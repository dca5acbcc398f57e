/*
 * Holds typed keys, the dotted text of each, and the flag that lets `ShellText` be called with
 * them. The table turns a key into the string that is looked up; the flag has no effect on the
 * texts.
 */
#pragma once
// Keys of the bar and messages shown while a long screenshot is captured. Names leave out
// "longScreenshot.chrome".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

// The row for a new enumerator has to be written by hand, since names and texts do not follow one
// pattern.
enum class LongScreenshotChromeStringKey {
    bar,
    autoScroll,
    pauseScroll,
    captured,
    statusRow,
    messageStart,
    messageLost,
    messageEnd,
    includeTail,
    includeTailTooltip,
    messageNeedsPermission,
    messageLimit,
    strip,
    stripCaption,
    stripLost,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::LongScreenshotChromeStringKey> {
    using enum qel::localization::LongScreenshotChromeStringKey;
    // Some texts are the beginning of others: "longScreenshot.chrome.strip" is a key, and so are
    // the same text with ".caption" and ".lost" added. A search and replace of the shorter one
    // therefore hits the longer ones too.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::LongScreenshotChromeStringKey>>({
        {bar, "longScreenshot.chrome.bar"},
        {autoScroll, "longScreenshot.chrome.autoScroll"},
        {pauseScroll, "longScreenshot.chrome.pauseScroll"},
        {captured, "longScreenshot.chrome.captured"},
        {statusRow, "longScreenshot.chrome.statusRow"},
        {messageStart, "longScreenshot.chrome.message.start"},
        {messageLost, "longScreenshot.chrome.message.lost"},
        {messageEnd, "longScreenshot.chrome.message.end"},
        {includeTail, "longScreenshot.chrome.includeTail"},
        {includeTailTooltip, "longScreenshot.chrome.includeTail.tooltip"},
        {messageNeedsPermission, "longScreenshot.chrome.message.needsPermission"},
        {messageLimit, "longScreenshot.chrome.message.limit"},
        {strip, "longScreenshot.chrome.strip"},
        {stripCaption, "longScreenshot.chrome.strip.caption"},
        {stripLost, "longScreenshot.chrome.strip.lost"},
    });
};

namespace qel::localization {

// Specialized in the namespace that declares the primary template, which is why the namespace is
// opened a second time.
template <>
inline constexpr bool declaresShellCatalogKey<LongScreenshotChromeStringKey> = true;

}  // namespace qel::localization
