/*
 * Judges facts the shell has gathered: whether the copy fallback may run, whether a shortcut
 * modifier is down, and whether the pasteboard text is usable.
 */
#include "Selection/CopyFallback.h"

#include "Summon/TextCapture.h"

namespace qel {

bool CopyFallback::applies(const CopyFallbackFacts& facts) {
    return facts.focus == SelectionFocus::unknown && !facts.shellHasKeyboard && !facts.secureInput;
}

bool CopyFallback::shortcutModifiersHeld(std::uint64_t flags) {
    constexpr std::uint64_t shift = 0x20000;
    constexpr std::uint64_t control = 0x40000;
    constexpr std::uint64_t option = 0x80000;
    constexpr std::uint64_t command = 0x100000;
    return (flags & (shift | control | option | command)) != 0;
}

std::optional<std::string> CopyFallback::copiedText(const std::optional<std::string>& string, bool hasFiles) {
    // Files rule the string out even when it has content.
    if (!string || hasFiles || !TextCapture::hasContent(*string)) return std::nullopt;
    return string;
}

}  // namespace qel
