/*
 * Writes a key with its modifiers as chord text, and decides whether a menu shortcut means the
 * same combination. The comparison settles the modifiers first, then accepts an equal virtual key
 * code, and otherwise falls back to the shortcut's character. The key code and character tables
 * share one way of numbering the function keys.
 */
#include "Computer/Native/NativeKeyChord.h"

#include <algorithm>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::NativeKeyChord {

namespace {

using K = ComputerKeyName;
using M = ComputerModifier;

bool has(const std::vector<M>& modifiers, M modifier) {
    return std::find(modifiers.begin(), modifiers.end(), modifier) != modifiers.end();
}

int functionIndex(K key) {  // 0 for f1 ... 11 for f12, -1 otherwise
    const auto k = static_cast<int>(key);
    const auto f1 = static_cast<int>(K::f1);
    // Relies on f1 to f12 standing next to each other and in order in ComputerKeyName.
    return (k >= f1 && k <= static_cast<int>(K::f12)) ? k - f1 : -1;
}

}  // namespace

std::optional<std::int64_t> virtualKey(ComputerKeyName key) {
    // Ordered by function key, not by code: f3 has index 2 and gives 99.
    static constexpr std::int64_t kFunctionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    if (const int f = functionIndex(key); f >= 0) return kFunctionKeys[f];
    switch (key) {
    case K::return_: return 36;
    case K::tab: return 48;
    case K::escape: return 53;
    case K::up: return 126;
    case K::down: return 125;
    case K::left: return 123;
    case K::right: return 124;
    case K::space: return 49;
    case K::delete_: return 51;
    case K::home: return 115;
    case K::end: return 119;
    case K::pageup: return 116;
    case K::pagedown: return 121;
    default: return std::nullopt;
    }
}

std::set<std::u32string> characters(ComputerKeyName key) {
    // The function keys follow one another in AppKit's private character range, so f1 gives U+F704
    // and f12 gives U+F70F.
    if (const int f = functionIndex(key); f >= 0) return {std::u32string(1, static_cast<char32_t>(0xF704 + f))};
    switch (key) {
    // Two characters stand for this key, and a shortcut with either one matches.
    case K::return_: return {U"\r", U"\u0003"};
    case K::tab: return {U"\t"};
    case K::escape: return {U"\u001B"};
    case K::up: return {U"\uF700"};
    case K::down: return {U"\uF701"};
    case K::left: return {U"\uF702"};
    case K::right: return {U"\uF703"};
    case K::space: return {U" "};
    case K::delete_: return {U"\b", U"\u007F"};
    case K::home: return {U"\uF729"};
    case K::end: return {U"\uF72B"};
    case K::pageup: return {U"\uF72C"};
    case K::pagedown: return {U"\uF72D"};
    default: return {text::toScalars(rawValue(key))};  // letters and digits: their own raw value
    }
}

std::string chord(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers) {
    std::string out;
    // Walks the fixed order instead of the caller's list, so order and duplicates in the list do
    // not matter: shift, cmd with t still gives "cmd+shift+t".
    for (const auto& [modifier, name] : {std::pair{M::cmd, "cmd"}, {M::ctrl, "ctrl"}, {M::option, "option"},
                                          {M::shift, "shift"}}) {
        if (!has(modifiers, modifier)) continue;
        out += name;
        out += '+';
    }
    out += rawValue(key);
    return out;
}

bool matches(const MenuShortcut& shortcut, ComputerKeyName key, const std::vector<ComputerModifier>& modifiers) {
    const std::int64_t mask = shortcut.modifiers;
    // The command bit is inverted, so equal values are the mismatch: mask 0 requires cmd, mask 8
    // forbids it. The other three bits must agree exactly, so an extra modifier also refuses.
    if (has(modifiers, M::cmd) == ((mask & 8) != 0)) return false;
    if (has(modifiers, M::shift) != ((mask & 1) != 0)) return false;
    if (has(modifiers, M::option) != ((mask & 2) != 0)) return false;
    if (has(modifiers, M::ctrl) != ((mask & 4) != 0)) return false;
    // The first test is needed because letters have no code: two absent codes would compare equal
    // and match a shortcut without one. A different code does not refuse yet; the character may
    // still match.
    if (shortcut.virtualKey && virtualKey(key) == shortcut.virtualKey) return true;
    if (!shortcut.character) return false;
    // Letter keys are named in lower case, so a menu's "T" has to be lowered to match t. Shift is
    // judged by the mask alone.
    const std::string lowered = text::lowercased(*shortcut.character);
    if (lowered.empty()) return false;
    return characters(key).contains(text::toScalars(lowered));
}

}  // namespace qel::NativeKeyChord
