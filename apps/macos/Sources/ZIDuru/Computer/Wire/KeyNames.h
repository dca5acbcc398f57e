/*
 * Lists the keys and modifiers a key step can name and ties each enumerator to its wire string
 * through RawValues. The predicates sort keys into characters, navigation and typing; isTyping
 * builds on isCharacter, which looks only at the length of the raw string. Changing a raw string
 * can therefore change how its key is classified.
 */
#pragma once
// The closed vocabularies of a key step: the key to press and the modifiers to hold.

#include "platform/enums/RawValues.h"

namespace qel {

// return_ and delete_ end in an underscore because the bare words are C++ keywords, and the digits
// are spelled out because an identifier cannot start with a digit.
enum class ComputerKeyName {
    return_, tab, escape, up, down, left, right, space, delete_, home, end, pageup, pagedown,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
};

template <>
struct RawValues<ComputerKeyName> {
    static constexpr std::string_view name = "ComputerKeyName";
    using E = ComputerKeyName;
    // A new enumerator needs its row here. One-character strings are reserved for character keys:
    // "7" has size 1 and counts as one, while "f7" has size 2 and does not.
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::return_, "return"}, {E::tab, "tab"}, {E::escape, "escape"}, {E::up, "up"}, {E::down, "down"},
        {E::left, "left"}, {E::right, "right"}, {E::space, "space"}, {E::delete_, "delete"}, {E::home, "home"},
        {E::end, "end"}, {E::pageup, "pageup"}, {E::pagedown, "pagedown"},
        {E::f1, "f1"}, {E::f2, "f2"}, {E::f3, "f3"}, {E::f4, "f4"}, {E::f5, "f5"}, {E::f6, "f6"},
        {E::f7, "f7"}, {E::f8, "f8"}, {E::f9, "f9"}, {E::f10, "f10"}, {E::f11, "f11"}, {E::f12, "f12"},
        {E::a, "a"}, {E::b, "b"}, {E::c, "c"}, {E::d, "d"}, {E::e, "e"}, {E::f, "f"}, {E::g, "g"},
        {E::h, "h"}, {E::i, "i"}, {E::j, "j"}, {E::k, "k"}, {E::l, "l"}, {E::m, "m"}, {E::n, "n"},
        {E::o, "o"}, {E::p, "p"}, {E::q, "q"}, {E::r, "r"}, {E::s, "s"}, {E::t, "t"}, {E::u, "u"},
        {E::v, "v"}, {E::w, "w"}, {E::x, "x"}, {E::y, "y"}, {E::z, "z"},
        {E::digit0, "0"}, {E::digit1, "1"}, {E::digit2, "2"}, {E::digit3, "3"}, {E::digit4, "4"},
        {E::digit5, "5"}, {E::digit6, "6"}, {E::digit7, "7"}, {E::digit8, "8"}, {E::digit9, "9"},
    });
};

// Exactly one character: the letters and the digits (from the raw value).
constexpr bool isCharacter(ComputerKeyName key) { return rawValue(key).size() == 1; }

// Keys that move without changing content.
constexpr bool isNavigation(ComputerKeyName key) {
    using K = ComputerKeyName;
    // A key not listed falls to false, so a new navigation key must be added here.
    switch (key) {
    case K::tab:
    case K::up:
    case K::down:
    case K::left:
    case K::right:
    case K::home:
    case K::end:
    case K::pageup:
    case K::pagedown: return true;
    default: return false;
    }
}

// Keys that enter or remove text.
constexpr bool isTyping(ComputerKeyName key) {
    // Return, tab and escape are in neither group of this test, so they do not count as typing.
    return isCharacter(key) || key == ComputerKeyName::space || key == ComputerKeyName::delete_;
}

enum class ComputerModifier { cmd, shift, option, ctrl };

template <>
struct RawValues<ComputerModifier> {
    static constexpr std::string_view name = "ComputerModifier";
    using E = ComputerModifier;
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::cmd, "cmd"}, {E::shift, "shift"}, {E::option, "option"}, {E::ctrl, "ctrl"}});
};

}  // namespace qel
