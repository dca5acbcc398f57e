/*
 * Maps short case names for the texts of a text-capture result to their full raw keys, and marks
 * the enum as a shell catalog key. The first word of many names is also a segment of the key, as
 * in noteReading and "captureText.note.reading", but some names drop that segment. The table is
 * therefore the place to look up which key a case stands for.
 */
#pragma once
// Keys of the text-capture result. Names leave out the leading segment and a second "action" or
// "hint". The first key also names the "annotate" output choice of the selection toolbar.
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

enum class CaptureTextStringKey {
    // The one case whose key lies outside "captureText."; its key starts with
    // "commandOptions.output.".
    outputAnnotate,
    scopePicked,
    scopeAll,
    scopeScreenshot,
    scopeClear,
    noteReading,
    noteWriting,
    noteReplacing,
    noteReplaced,
    noteSteps,
    noteHighlights,
    noteMarked,
    noteRedacted,
    noteUnchanged,
    noteCopied,
    noteNothing,
    noteRestored,
    noteReview,
    noteReviewMarks,
    noteCovered,
    noteMaking,
    noteVersionFailed,
    noteStopped,
    noteFailed,
    // From revert to discard the keys have an "action" segment that the names leave out: revert
    // stands for "captureText.action.revert". dockRevertTooltip below is a separate text under
    // "captureText.dock.".
    revert,
    revertTooltip,
    reapply,
    reapplyTooltip,
    copyScreenshot,
    copyScreenshotTooltip,
    copyNotesTooltip,
    apply,
    discard,
    // Its key has a "hint" segment that the name does not show: "captureText.hint.original".
    original,
    itemGone,
    dockTranslations,
    dockSteps,
    dockHighlights,
    dockMarks,
    dockRedactions,
    dockReading,
    dockRevertTooltip,
    // Differs from copyScreenshot above by more than its tense: this key is
    // "captureText.copied.screenshot", the other one "captureText.action.copyScreenshot".
    copiedScreenshot,
    copiedScreenshotSize,
    copiedText,
    failedExport,
    failedInterrupted,
};

}  // namespace qel::localization

// Short names such as apply and revert come in through the using enum inside the struct, so they
// do not spread into the surrounding namespace.
template <>
struct qel::RawValues<qel::localization::CaptureTextStringKey> {
    using enum qel::localization::CaptureTextStringKey;
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::CaptureTextStringKey>>({
        {outputAnnotate, "commandOptions.output.annotate"},
        {scopePicked, "captureText.scope.picked"},
        {scopeAll, "captureText.scope.all"},
        {scopeScreenshot, "captureText.scope.screenshot"},
        {scopeClear, "captureText.scope.clear"},
        {noteReading, "captureText.note.reading"},
        {noteWriting, "captureText.note.writing"},
        {noteReplacing, "captureText.note.replacing"},
        {noteReplaced, "captureText.note.replaced"},
        {noteSteps, "captureText.note.steps"},
        {noteHighlights, "captureText.note.highlights"},
        {noteMarked, "captureText.note.marked"},
        {noteRedacted, "captureText.note.redacted"},
        {noteUnchanged, "captureText.note.unchanged"},
        {noteCopied, "captureText.note.copied"},
        {noteNothing, "captureText.note.nothing"},
        {noteRestored, "captureText.note.restored"},
        {noteReview, "captureText.note.review"},
        {noteReviewMarks, "captureText.note.reviewMarks"},
        {noteCovered, "captureText.note.covered"},
        {noteMaking, "captureText.note.making"},
        {noteVersionFailed, "captureText.note.versionFailed"},
        {noteStopped, "captureText.note.stopped"},
        {noteFailed, "captureText.note.failed"},
        {revert, "captureText.action.revert"},
        {revertTooltip, "captureText.action.revertTooltip"},
        {reapply, "captureText.action.reapply"},
        {reapplyTooltip, "captureText.action.reapplyTooltip"},
        {copyScreenshot, "captureText.action.copyScreenshot"},
        {copyScreenshotTooltip, "captureText.action.copyScreenshotTooltip"},
        {copyNotesTooltip, "captureText.action.copyNotesTooltip"},
        {apply, "captureText.action.apply"},
        {discard, "captureText.action.discard"},
        {original, "captureText.hint.original"},
        {itemGone, "captureText.item.gone"},
        {dockTranslations, "captureText.dock.translations"},
        {dockSteps, "captureText.dock.steps"},
        {dockHighlights, "captureText.dock.highlights"},
        {dockMarks, "captureText.dock.marks"},
        {dockRedactions, "captureText.dock.redactions"},
        {dockReading, "captureText.dock.reading"},
        {dockRevertTooltip, "captureText.dock.revertTooltip"},
        {copiedScreenshot, "captureText.copied.screenshot"},
        {copiedScreenshotSize, "captureText.copied.screenshotSize"},
        {copiedText, "captureText.copied.text"},
        {failedExport, "captureText.failed.export"},
        {failedInterrupted, "captureText.failed.interrupted"},
    });
};

namespace qel::localization {

// A specialization has to be declared before the first use that would instantiate the template for
// this enum, so it stays in the header that declares the enum.
template <>
inline constexpr bool declaresShellCatalogKey<CaptureTextStringKey> = true;

}  // namespace qel::localization
