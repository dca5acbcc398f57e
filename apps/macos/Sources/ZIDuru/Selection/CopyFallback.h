#pragma once
// When the selected text cannot be read through the accessibility interface, the shell may send the
// copy shortcut and read the pasteboard. This decides whether that fallback may be used and whether the
// person still holds shortcut modifiers; the shell posts the keys, watches the pasteboard and owns the
// timers.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/time/Duration.h"

namespace qel {

enum class SelectionFocus { unknown, emptyNativeText, secureField, unresponsive };

struct CopyFallbackFacts {
    SelectionFocus focus = SelectionFocus::unknown;
    bool shellHasKeyboard = false;
    bool secureInput = false;
    friend bool operator==(const CopyFallbackFacts&, const CopyFallbackFacts&) = default;
};

namespace CopyFallback {

inline constexpr time::Duration releaseLimit = time::Duration::milliseconds(400);
inline constexpr time::Duration copyLimit = time::Duration::milliseconds(300);
inline constexpr time::Duration lateCopyLimit = time::Duration::seconds(1);

// Only an unknown focus, with the keyboard elsewhere and no secure input.
bool applies(const CopyFallbackFacts& facts);
// Shift, control, option or command in the system's event flags; other bits are ignored.
bool shortcutModifiersHeld(std::uint64_t flags);
// What the copy put on the pasteboard, when it is text worth using: a string with content and no files.
std::optional<std::string> copiedText(const std::optional<std::string>& string, bool hasFiles);

}  // namespace CopyFallback

}  // namespace qel
