#pragma once
// The key chord text a keys primitive carries to the driver ("cmd+shift+t": modifiers in the fixed
// order cmd, ctrl, option, shift, then the key's wire name, joined by "+"), and whether a menu item's
// keyboard shortcut, as the accessibility interface describes it, is the same key combination.
// Every chord written here parses under the driver's grammar: the shared chord fixture holds them all.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Computer/Wire/KeyNames.h"

namespace qel::NativeKeyChord {

struct MenuShortcut {
    std::optional<std::string> character;
    std::optional<std::int64_t> virtualKey;
    // Bit 1 shift, 2 option, 4 control, 8 no command (command is part of the shortcut unless 8 is set).
    std::int64_t modifiers = 0;
    friend bool operator==(const MenuShortcut&, const MenuShortcut&) = default;
};

// The virtual key code of a named key; letters and digits have none.
std::optional<std::int64_t> virtualKey(ComputerKeyName key);
// The one-character texts a menu reports for the key.
std::set<std::u32string> characters(ComputerKeyName key);

std::string chord(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers);
bool matches(const MenuShortcut& shortcut, ComputerKeyName key, const std::vector<ComputerModifier>& modifiers);

}  // namespace qel::NativeKeyChord
