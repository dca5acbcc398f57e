#pragma once
// Accelerator texts of global shortcuts ("CommandOrControl+Shift+K", "DoubleTap+Alt") read into a
// system hot-key chord (virtual key code plus Carbon modifier mask) or a double-tap of one modifier,
// and written as a short symbol label ("⌘⇧K"). Pure: no state, nothing logged. The first broken rule
// decides the error, in this order: length (over 100 UTF-16 units), double-tap modifier, empty key,
// key name, each modifier from left to right, missing modifier.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/enums/RawValues.h"

namespace qel {

struct HotKeyModifiers {
    std::uint32_t rawValue = 0;

    static constexpr HotKeyModifiers command() { return {0x100}; }
    static constexpr HotKeyModifiers shift() { return {0x200}; }
    static constexpr HotKeyModifiers option() { return {0x800}; }
    static constexpr HotKeyModifiers control() { return {0x1000}; }

    constexpr HotKeyModifiers unionWith(HotKeyModifiers o) const { return {rawValue | o.rawValue}; }
    constexpr HotKeyModifiers intersection(HotKeyModifiers o) const { return {rawValue & o.rawValue}; }
    constexpr HotKeyModifiers symmetricDifference(HotKeyModifiers o) const { return {rawValue ^ o.rawValue}; }
    constexpr void insert(HotKeyModifiers o) { rawValue |= o.rawValue; }
    constexpr void remove(HotKeyModifiers o) { rawValue &= ~o.rawValue; }
    constexpr bool contains(HotKeyModifiers o) const { return (rawValue & o.rawValue) == o.rawValue; }
    constexpr bool isSubset(HotKeyModifiers o) const { return (rawValue & ~o.rawValue) == 0; }
    constexpr bool isDisjoint(HotKeyModifiers o) const { return (rawValue & o.rawValue) == 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    friend constexpr auto operator<=>(const HotKeyModifiers&, const HotKeyModifiers&) = default;
};

struct HotKeyCombination {
    std::uint32_t keyCode = 0;
    HotKeyModifiers modifiers;

    static constexpr HotKeyCombination carbon(std::uint32_t keyCode, HotKeyModifiers modifiers) {
        return {keyCode, modifiers};
    }
    friend constexpr auto operator<=>(const HotKeyCombination&, const HotKeyCombination&) = default;
};

// A combination the system already holds, as the shell reads it.
struct ReservedHotKey {
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;
    // Only the four modifier bits count; the system's other flag bits are dropped.
    constexpr HotKeyCombination combination() const { return {keyCode, HotKeyModifiers{carbonModifiers & 0x1B00u}}; }
};

enum class TapModifier { command, option, control, shift };

using HotKeyTrigger = std::variant<HotKeyCombination, TapModifier>;  // a chord or a double-tap

struct AcceleratorError {
    enum class Kind { unknownKey, unsupportedKey, unknownModifier, duplicateModifier, unknownDoubleTap, tooLong,
                      missingKey, missingModifier };
    Kind kind{};
    std::string text;  // the offending part as written; empty for the last three kinds
    friend bool operator==(const AcceleratorError&, const AcceleratorError&) = default;
};

// A value or the error that stopped it.
template <class T>
struct AcceleratorResult {
    std::variant<T, AcceleratorError> value;
    bool ok() const { return value.index() == 0; }
    const T& get() const { return std::get<0>(value); }
    const AcceleratorError& error() const { return std::get<1>(value); }
};

namespace Accelerator {
inline constexpr std::size_t maxLength = 100;  // UTF-16 code units

AcceleratorResult<HotKeyTrigger> parse(std::string_view text);
AcceleratorResult<std::string> label(std::string_view text);
}  // namespace Accelerator

}  // namespace qel

template <>
struct qel::RawValues<qel::TapModifier> {
    using E = qel::TapModifier;
    static constexpr std::string_view name = "TapModifier";
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::command, "Command"}, {E::option, "Alt"}, {E::control, "Control"}, {E::shift, "Shift"}});
};
