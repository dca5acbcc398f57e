/*
 * Lists typed keys with their dotted texts and declares them usable with `ShellText`.
 */
#pragma once
// Keys of the outcome messages of a long screenshot. Names leave out "longScreenshot.result".
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

// `copied`, `clipboardBusy`, `attached` and `answerInterrupted` also exist in
// `RecordingOrchestrationStringKey` with other texts. That enumeration sets no flag, so picking it
// by mistake in a `ShellText` call is a compile error.
enum class LongScreenshotResultStringKey {
    copied,
    clipboardBusy,
    attached,
    exportFailed,
    tooLarge,
    answerInterrupted,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::LongScreenshotResultStringKey> {
    using enum qel::localization::LongScreenshotResultStringKey;
    // Here the text is simply the prefix plus the name: `tooLarge` becomes
    // "longScreenshot.result.tooLarge".
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::LongScreenshotResultStringKey>>({
        {copied, "longScreenshot.result.copied"},
        {clipboardBusy, "longScreenshot.result.clipboardBusy"},
        {attached, "longScreenshot.result.attached"},
        {exportFailed, "longScreenshot.result.exportFailed"},
        {tooLarge, "longScreenshot.result.tooLarge"},
        {answerInterrupted, "longScreenshot.result.answerInterrupted"},
    });
};

namespace qel::localization {

template <>
inline constexpr bool declaresShellCatalogKey<LongScreenshotResultStringKey> = true;

}  // namespace qel::localization
