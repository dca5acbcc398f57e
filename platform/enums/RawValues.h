#pragma once
// Enumerations with raw values (wire enums, localization keys, language identifiers). Each one declares
// a single ordered table of (case, raw text) next to its cases, by specializing `qel::RawValues`;
// `rawValue`, `fromRawValue` and `allCases` all come from that table. The table is checked at compile
// time: one entry per case, in declaration order, no raw text twice, and no case left past its end.
//
//   enum class Reason { unavailable, invalid };
//   template <> struct qel::RawValues<Reason> {
//       static constexpr std::string_view name = "Reason";  // for failure texts; optional
//       static constexpr auto entries = std::to_array<qel::RawEntry<Reason>>(
//           {{Reason::unavailable, "unavailable"}, {Reason::invalid, "invalid"}});
//   };
//
// Where the texts are many, or several enumerations share them, one list declares both the cases and
// the table, so that neither can gain or lose a case without the other. The list calls X(case, "text")
// once per case, in order:
//
//   #define QEL_REASONS(X) X(unavailable, "unavailable") X(invalid, "invalid")
//   enum class Reason { QEL_REASONS(QEL_RAW_CASE) };
//   template <> struct qel::RawValues<Reason> { QEL_RAW_MEMBERS(Reason, "Reason", QEL_REASONS) };

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

// The enumerator list and the table's members, both read from one list of X(case, "text").
#define QEL_RAW_CASE(key, text) key,
#define QEL_RAW_ENTRY(key, text) {E::key, text},
#define QEL_RAW_MEMBERS(Enum, Name, LIST)           \
    using E = Enum;                                 \
    static constexpr std::string_view name = Name; \
    static constexpr auto entries = std::to_array<::qel::RawEntry<E>>({LIST(QEL_RAW_ENTRY)});

namespace qel {

template <class E>
struct RawEntry {
    E key;
    std::string_view text;
};

// Specialized beside each enumeration with
//   static constexpr std::array<RawEntry<E>, N> entries
// listing every case once, in declaration order (the order of allCases), and optionally
//   static constexpr std::string_view name  (the enum's own short name, for failure texts).
template <class E>
struct RawValues;

template <class E>
concept RawEnum = std::is_enum_v<E> && requires {
    { RawValues<E>::entries.size() } -> std::convertible_to<std::size_t>;
    { RawValues<E>::entries[0].key } -> std::convertible_to<E>;
    { RawValues<E>::entries[0].text } -> std::convertible_to<std::string_view>;
};

namespace detail {

template <RawEnum E>
inline constexpr std::size_t keyCount = RawValues<E>::entries.size();

// Positions of the entries sorted by raw text, for the lookup by text.
template <RawEnum E>
consteval std::array<std::size_t, keyCount<E>> sortedByText() {
    std::array<std::size_t, keyCount<E>> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        return RawValues<E>::entries[a].text < RawValues<E>::entries[b].text;
    });
    return order;
}

template <RawEnum E>
inline constexpr auto textOrder = sortedByText<E>();

template <RawEnum E>
consteval bool inDeclarationOrder() {
    const auto& entries = RawValues<E>::entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::size_t>(entries[i].key) != i) return false;
    }
    return true;
}

// Whether the value V is one of its enumeration's declared cases. GCC and Clang write a template
// argument that is a case by its name (`Mode::record`) and any other value as a cast (`(Mode)2`).
template <auto V>
consteval bool isDeclaredCase() {
#if defined(__GNUC__) || defined(__clang__)
    std::string_view signature = __PRETTY_FUNCTION__;
    if (signature.empty() || signature.back() != ']') return false;
    signature.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < signature.size() && signature[signature.size() - 1 - digits] >= '0' &&
           signature[signature.size() - 1 - digits] <= '9') {
        ++digits;
    }
    return digits == 0 || digits == signature.size() || signature[signature.size() - 1 - digits] != ')';
#else
    return false;  // no way to tell: the table's length is trusted
#endif
}

// No case of E follows the table's last entry. Only scoped enumerations are asked: for them every
// value of the underlying type is a valid value, even one past the last case.
template <RawEnum E>
consteval bool noCaseAfterTable() {
    if constexpr (std::is_convertible_v<E, std::underlying_type_t<E>>) {
        return true;
    } else {
        return !isDeclaredCase<static_cast<E>(keyCount<E>)>();
    }
}

template <RawEnum E>
consteval bool textsDistinct() {
    const auto& entries = RawValues<E>::entries;
    for (std::size_t i = 1; i < textOrder<E>.size(); ++i) {
        if (entries[textOrder<E>[i - 1]].text == entries[textOrder<E>[i]].text) return false;
    }
    return true;
}

template <RawEnum E>
consteval bool wellFormed() {
    static_assert(keyCount<E> > 0, "a key table lists at least one case");
    static_assert(inDeclarationOrder<E>(), "key table entries must follow the declaration order of the cases");
    static_assert(noCaseAfterTable<E>(), "the enumeration has a case that its key table does not list");
    static_assert(textsDistinct<E>(), "two cases share a raw text");
    return true;
}

template <RawEnum E>
consteval std::array<E, keyCount<E>> casesOf() {
    std::array<E, keyCount<E>> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = RawValues<E>::entries[i].key;
    return cases;
}

template <RawEnum E>
inline constexpr auto cases = casesOf<E>();

}  // namespace detail

// The case's raw text. A value outside the declared cases (made by a cast) has none: empty text.
template <RawEnum E>
constexpr std::string_view rawValue(E key) {
    static_assert(detail::wellFormed<E>());
    using U = std::underlying_type_t<E>;
    const U raw = static_cast<U>(key);
    if (raw < U{0} || static_cast<std::size_t>(raw) >= detail::keyCount<E>) return {};
    return RawValues<E>::entries[static_cast<std::size_t>(raw)].text;
}

// The case whose raw text equals `text` exactly (whole text, letter case included).
template <RawEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    static_assert(detail::wellFormed<E>());
    const auto& entries = RawValues<E>::entries;
    if constexpr (detail::keyCount<E> <= 16) {
        // Small tables: a linear scan that compares lengths first beats a binary search.
        for (const auto& entry : entries) {
            if (entry.text.size() == text.size() && entry.text == text) return entry.key;
        }
        return std::nullopt;
    } else {
        const auto& order = detail::textOrder<E>;
        const auto* found = std::lower_bound(order.begin(), order.end(), text,
                                             [&](std::size_t i, std::string_view t) { return entries[i].text < t; });
        if (found == order.end() || entries[*found].text != text) return std::nullopt;
        return entries[*found].key;
    }
}

// Every case, in declaration order.
template <RawEnum E>
constexpr const std::array<E, detail::keyCount<E>>& allCases() {
    static_assert(detail::wellFormed<E>());
    return detail::cases<E>;
}

// The enum's own short name, or empty.
template <RawEnum E>
constexpr std::string_view enumName() {
    if constexpr (requires { RawValues<E>::name; }) {
        return RawValues<E>::name;
    } else {
        return {};
    }
}

}  // namespace qel
