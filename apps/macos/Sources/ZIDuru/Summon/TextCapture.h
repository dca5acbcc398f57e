#pragma once
// Text taken from another application (the stashed selection, the clipboard, the live selection) as a
// command's input: whether it holds anything visible, its capture time, the input limit of 100000
// UTF-16 units (inclusive), and a fixed failure with a fixed English message for every way of failing.
// The stash is never trimmed or limited; the limit applies when it is taken.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Bridge/Wire/CaptureCalls.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

struct CapturedText {
    std::string text;
    std::string capturedAt;  // ISO 8601 in UTC with fractional seconds

    // Plain reading: members not listed are ignored.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&CapturedText::text>("text"), field<&CapturedText::capturedAt>("capturedAt"));
    }
    // The capture time as written; shared with the host journal's time stamps.
    static std::string timestamp(time::Instant at);
};
extern template struct json::Codec<CapturedText>;

enum class CaptureFailure {
    accessibilityNotTrusted,
    noSelection,
    selectionTooLong,
    clipboardEmpty,
    clipboardTooLong,
    selectionPanelHidden,
    clipboardPanelHidden,
    liveSelectionMissing,
    liveSelectionTooLong,
    liveSelectionUnreadable,
};
std::string_view message(CaptureFailure failure);

using CaptureOutcome = std::variant<CapturedText, CaptureFailure>;

namespace TextCapture {
inline constexpr std::size_t maxInputLength = 100000;  // UTF-16 code units

// False when every scalar is U+FFFC, white space or a line break, a control or format character, or a
// default-ignorable code point (so the empty text has no content).
bool hasContent(std::string_view text);

std::optional<CapturedText> stash(const std::optional<std::string>& text, time::Instant at);
CaptureOutcome selection(const std::optional<CapturedText>& stash, bool trusted);
CaptureResult captureResult(const std::optional<CapturedText>& stash, bool trusted);
CaptureOutcome clipboard(const std::optional<std::string>& text, time::Instant at, bool panelVisible);
CaptureOutcome liveSelection(const std::optional<std::string>& text, time::Instant at, bool panelVisible, bool readable);
}  // namespace TextCapture

}  // namespace qel

template <>
struct qel::RawValues<qel::CaptureFailure> {
    using E = qel::CaptureFailure;
    static constexpr std::string_view name = "CaptureFailure";
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::accessibilityNotTrusted, "accessibilityNotTrusted"},
        {E::noSelection, "noSelection"},
        {E::selectionTooLong, "selectionTooLong"},
        {E::clipboardEmpty, "clipboardEmpty"},
        {E::clipboardTooLong, "clipboardTooLong"},
        {E::selectionPanelHidden, "selectionPanelHidden"},
        {E::clipboardPanelHidden, "clipboardPanelHidden"},
        {E::liveSelectionMissing, "liveSelectionMissing"},
        {E::liveSelectionTooLong, "liveSelectionTooLong"},
        {E::liveSelectionUnreadable, "liveSelectionUnreadable"},
    });
};
