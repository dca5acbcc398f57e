/*
 * Gives the texts of a capture's text mode short case names and ties them to raw keys under
 * "captureTextMode.". The enum is declared first, then its RawValues table, and last the flag that
 * marks it as a shell catalog key.
 */
#pragma once
// Keys of the text mode of a capture. Names leave out the leading segment.
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

enum class CaptureTextModeStringKey {
    selectText,
    selectTextTooltip,
    selectTextNone,
    redact,
    redactTooltip,
    label,
    scopeCharacters,
    results,
    resultsTooltip,
    runTooltip,
    copy,
    copyTooltip,
    copiedCharacters,
    entered,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::CaptureTextModeStringKey> {
    using enum qel::localization::CaptureTextModeStringKey;
    // scopeCharacters and copiedCharacters have one more dot in their keys than the others, so a
    // key cannot be derived from its case name alone.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::CaptureTextModeStringKey>>({
        {selectText, "captureTextMode.selectText"},
        {selectTextTooltip, "captureTextMode.selectTextTooltip"},
        {selectTextNone, "captureTextMode.selectTextNone"},
        {redact, "captureTextMode.redact"},
        {redactTooltip, "captureTextMode.redactTooltip"},
        {label, "captureTextMode.label"},
        {scopeCharacters, "captureTextMode.scope.characters"},
        {results, "captureTextMode.results"},
        {resultsTooltip, "captureTextMode.resultsTooltip"},
        {runTooltip, "captureTextMode.runTooltip"},
        {copy, "captureTextMode.copy"},
        {copyTooltip, "captureTextMode.copyTooltip"},
        {copiedCharacters, "captureTextMode.copied.characters"},
        {entered, "captureTextMode.entered"},
    });
};

namespace qel::localization {

// The flag is a template of qel::localization, so the namespace is opened again for it.
template <>
inline constexpr bool declaresShellCatalogKey<CaptureTextModeStringKey> = true;

}  // namespace qel::localization
