#pragma once
// Enumerations whose cases stand for fixed texts (the localization keys, the language identifiers).
// Each one declares a single ordered table of (case, raw text) next to its cases, by specializing
// `KeyTable`; `rawValue`, `fromRawValue` and `allCases` all come from that table. The table is checked
// at compile time: one entry per case, in declaration order, no raw text twice.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qel::localization {

template <class E>
struct KeyEntry {
    E key;
    std::string_view text;
};

// Specialized beside each enumeration with
//   static constexpr std::array<KeyEntry<E>, N> entries
// listing every case once, in declaration order (the order of allCases).
template <class E>
struct KeyTable;

template <class E>
concept KeyTableEnum = std::is_enum_v<E> && requires {
    { KeyTable<E>::entries.size() } -> std::convertible_to<std::size_t>;
    { KeyTable<E>::entries[0].key } -> std::convertible_to<E>;
    { KeyTable<E>::entries[0].text } -> std::convertible_to<std::string_view>;
};

namespace detail {

template <KeyTableEnum E>
inline constexpr std::size_t keyCount = KeyTable<E>::entries.size();

// Positions of the entries sorted by raw text, for the lookup by text.
template <KeyTableEnum E>
consteval std::array<std::size_t, keyCount<E>> sortedByText() {
    std::array<std::size_t, keyCount<E>> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        return KeyTable<E>::entries[a].text < KeyTable<E>::entries[b].text;
    });
    return order;
}

template <KeyTableEnum E>
inline constexpr auto textOrder = sortedByText<E>();

template <KeyTableEnum E>
consteval bool inDeclarationOrder() {
    const auto& entries = KeyTable<E>::entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::size_t>(entries[i].key) != i) return false;
    }
    return true;
}

template <KeyTableEnum E>
consteval bool textsDistinct() {
    const auto& entries = KeyTable<E>::entries;
    for (std::size_t i = 1; i < textOrder<E>.size(); ++i) {
        if (entries[textOrder<E>[i - 1]].text == entries[textOrder<E>[i]].text) return false;
    }
    return true;
}

template <KeyTableEnum E>
consteval bool wellFormed() {
    static_assert(keyCount<E> > 0, "a key table lists at least one case");
    static_assert(inDeclarationOrder<E>(), "key table entries must follow the declaration order of the cases");
    static_assert(textsDistinct<E>(), "two cases share a raw text");
    return true;
}

template <KeyTableEnum E>
consteval std::array<E, keyCount<E>> casesOf() {
    std::array<E, keyCount<E>> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = KeyTable<E>::entries[i].key;
    return cases;
}

template <KeyTableEnum E>
inline constexpr auto cases = casesOf<E>();

}  // namespace detail

// The case's raw text. A value outside the declared cases (made by a cast) has none: empty text.
template <KeyTableEnum E>
constexpr std::string_view rawValue(E key) {
    static_assert(detail::wellFormed<E>());
    using U = std::underlying_type_t<E>;
    const U raw = static_cast<U>(key);
    if (raw < U{0} || static_cast<std::size_t>(raw) >= detail::keyCount<E>) return {};
    return KeyTable<E>::entries[static_cast<std::size_t>(raw)].text;
}

// The case whose raw text equals `text` exactly (whole text, letter case included).
template <KeyTableEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    static_assert(detail::wellFormed<E>());
    const auto& order = detail::textOrder<E>;
    const auto& entries = KeyTable<E>::entries;
    const auto* found = std::lower_bound(order.begin(), order.end(), text,
                                         [&](std::size_t i, std::string_view t) { return entries[i].text < t; });
    if (found == order.end() || entries[*found].text != text) return std::nullopt;
    return entries[*found].key;
}

// Every case, in declaration order.
template <KeyTableEnum E>
constexpr const std::array<E, detail::keyCount<E>>& allCases() {
    static_assert(detail::wellFormed<E>());
    return detail::cases<E>;
}

}  // namespace qel::localization
