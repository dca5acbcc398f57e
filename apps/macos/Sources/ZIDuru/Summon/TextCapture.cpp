/*
 * Decides whether text taken from elsewhere can serve as input, and answers with stamped text or a
 * specific failure. A selection is handled in two stages: stash() keeps it with its capture time,
 * and selection() judges it later, with captureResult() translating that answer for the wire.
 * Clipboard and live selection are judged and stamped in a single call. No state is kept here, so
 * callers hold the stash and pass it back in.
 */
#include "Summon/TextCapture.h"

#include <unicode/uchar.h>

#include "Computer/ActionJournal.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

template struct json::Codec<CapturedText>;

std::string CapturedText::timestamp(time::Instant at) { return HostJournalEntry::timestamp(at); }

// The views point at string literals, so they stay valid for the whole run. A value outside the
// enumeration gives an empty view.
std::string_view message(CaptureFailure failure) {
    switch (failure) {
        case CaptureFailure::accessibilityNotTrusted:
            return "Allow Qel in System Settings → Privacy & Security → Device Control and Data Access "
                   "(Accessibility on earlier macOS versions).";
        case CaptureFailure::noSelection:
            return "No selected text — select text in another app, then use the command shortcut.";
        case CaptureFailure::selectionTooLong: return "Selected text exceeds the input limit — select a smaller passage.";
        case CaptureFailure::clipboardEmpty: return "The clipboard does not contain text.";
        case CaptureFailure::clipboardTooLong: return "Clipboard text exceeds the input limit.";
        case CaptureFailure::selectionPanelHidden: return "Selection is only available while the panel is open.";
        case CaptureFailure::clipboardPanelHidden: return "The clipboard is only available while the panel is open.";
        case CaptureFailure::liveSelectionMissing: return "No selected text is available.";
        case CaptureFailure::liveSelectionTooLong: return "Selected text exceeds the input limit.";
        case CaptureFailure::liveSelectionUnreadable: return "The selection could not be read.";
    }
    return {};
}

namespace {

bool invisible(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    // The last test catches code points that are neither controls nor format characters, such as
    // the variation selector U+FE0F, which is a mark.
    return c == U'\uFFFC' || text::isWhitespaceOrNewline(c) || text::isControl(c) || text::isFormat(c) ||
           u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Counts UTF-16 units, not bytes or characters: an emoji outside the basic plane counts as 2, so
// 50000 of them just fit.
bool withinLimit(std::string_view text) { return text::utf16Length(text) <= TextCapture::maxInputLength; }

CapturedText stamped(std::string text, time::Instant at) { return {std::move(text), CapturedText::timestamp(at)}; }

}  // namespace

bool TextCapture::hasContent(std::string_view text) {
    for (const char32_t c : text::toScalars(text)) {
        if (!invisible(c)) return true;
    }
    return false;
}

std::optional<CapturedText> TextCapture::stash(const std::optional<std::string>& text, time::Instant at) {
    // Length is not checked here, so that an overlong passage later gives selectionTooLong instead
    // of looking like no selection.
    if (!text || !hasContent(*text)) return std::nullopt;
    return stamped(*text, at);
}

// The trusted flag matters only without a stash; a stashed text is used even if trust is now
// missing.
CaptureOutcome TextCapture::selection(const std::optional<CapturedText>& stash, bool trusted) {
    if (stash) {
        if (withinLimit(stash->text)) return *stash;
        return CaptureFailure::selectionTooLong;
    }
    return trusted ? CaptureFailure::noSelection : CaptureFailure::accessibilityNotTrusted;
}

CaptureResult TextCapture::captureResult(const std::optional<CapturedText>& stash, bool trusted) {
    using NotOk = CaptureResult::NotOk;
    const auto outcome = selection(stash, trusted);
    if (const auto* ok = std::get_if<CapturedText>(&outcome)) return {CaptureResult::Ok{ok->text, ok->capturedAt}};
    switch (std::get<CaptureFailure>(outcome)) {
        case CaptureFailure::selectionTooLong: return {NotOk{NotOk::Reason::tooLong}};
        case CaptureFailure::noSelection: return {NotOk{NotOk::Reason::noSelection}};
        // selection() returns just three failures, so this branch stands for
        // accessibilityNotTrusted. A failure newly added to selection() would also land here
        // unless it gets its own case.
        default: return {NotOk{NotOk::Reason::notTrusted}};
    }
}

CaptureOutcome TextCapture::clipboard(const std::optional<std::string>& text, time::Instant at, bool panelVisible) {
    if (!panelVisible) return CaptureFailure::clipboardPanelHidden;
    // Content is tested before length, so 100001 spaces give clipboardEmpty, while 100001 letters
    // "a" give clipboardTooLong and 100000 pass.
    if (!text || !hasContent(*text)) return CaptureFailure::clipboardEmpty;
    if (!withinLimit(*text)) return CaptureFailure::clipboardTooLong;
    return stamped(*text, at);
}

CaptureOutcome TextCapture::liveSelection(const std::optional<std::string>& text, time::Instant at, bool panelVisible,
                                          bool readable) {
    if (!panelVisible) return CaptureFailure::selectionPanelHidden;
    // Must come before the text checks; otherwise a failed read with no text would be reported as
    // a missing selection.
    if (!readable) return CaptureFailure::liveSelectionUnreadable;
    if (!text || !hasContent(*text)) return CaptureFailure::liveSelectionMissing;
    if (!withinLimit(*text)) return CaptureFailure::liveSelectionTooLong;
    return stamped(*text, at);
}

}  // namespace qel
