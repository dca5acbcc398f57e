/*
 * Two groups of texts share one enum here, and a RawValues specialization gives each case its raw
 * key. Cases that begin with captureCommands map to keys under "capture.commands.", those that
 * begin with captureRedact to keys under "capture.redact.". The rest of the name follows with a
 * small first letter, so captureCommandsAskTooltip becomes "capture.commands.askTooltip".
 */
#pragma once
// Keys of a finished capture's commands row, then of redacting sensitive text.
// Does not conform to `ShellCatalogKey`: a `ShellText` cannot be called with these keys.

#include <array>

#include "platform/enums/RawValues.h"

namespace qel::localization {

enum class CaptureCommandsStringKey {
    captureCommandsLabel,
    captureCommandsAskTooltip,
    captureCommandsRunTooltip,
    captureCommandsMoreTooltip,
    captureCommandsCustomize,
    captureCommandsCopyText,
    captureCommandsCopyTextTooltip,
    captureCommandsCopied,
    captureCommandsCopiedLines,
    captureCommandsNoText,
    captureCommandsNoTextDetail,
    captureCommandsAskPlaceholder,
    captureCommandsAskDefault,
    captureCommandsSend,
    // From here on the keys belong to the "capture.redact." group; a new redaction case goes in
    // this part, so that the two groups stay together in the enum and in the table.
    captureRedactAction,
    captureRedactDone,
    captureRedactAllCovered,
    captureRedactNone,
    captureRedactScanning,
    captureRedactTooltip,
    captureRedactUndoHint,
    captureRedactFound,
};

}  // namespace qel::localization

// RawValues is a template of qel, so its specialization stands after the inner namespace is
// closed.
template <>
struct qel::RawValues<qel::localization::CaptureCommandsStringKey> {
    using enum qel::localization::CaptureCommandsStringKey;
    // Rows follow the order of the cases above. The raw text is spelled out by hand, so renaming a
    // case leaves its key as it was.
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::CaptureCommandsStringKey>>({
        {captureCommandsLabel, "capture.commands.label"},
        {captureCommandsAskTooltip, "capture.commands.askTooltip"},
        {captureCommandsRunTooltip, "capture.commands.runTooltip"},
        {captureCommandsMoreTooltip, "capture.commands.moreTooltip"},
        {captureCommandsCustomize, "capture.commands.customize"},
        {captureCommandsCopyText, "capture.commands.copyText"},
        {captureCommandsCopyTextTooltip, "capture.commands.copyTextTooltip"},
        {captureCommandsCopied, "capture.commands.copied"},
        {captureCommandsCopiedLines, "capture.commands.copiedLines"},
        {captureCommandsNoText, "capture.commands.noText"},
        {captureCommandsNoTextDetail, "capture.commands.noTextDetail"},
        {captureCommandsAskPlaceholder, "capture.commands.askPlaceholder"},
        {captureCommandsAskDefault, "capture.commands.askDefault"},
        {captureCommandsSend, "capture.commands.send"},
        {captureRedactAction, "capture.redact.action"},
        {captureRedactDone, "capture.redact.done"},
        {captureRedactAllCovered, "capture.redact.allCovered"},
        {captureRedactNone, "capture.redact.none"},
        {captureRedactScanning, "capture.redact.scanning"},
        {captureRedactTooltip, "capture.redact.tooltip"},
        {captureRedactUndoHint, "capture.redact.undoHint"},
        {captureRedactFound, "capture.redact.found"},
    });
};
