#pragma once
// Enumerations with raw values: one ordered table of (case, raw text) per enum, found by ADL through
// `qelEnum(E)`, from which rawValue, fromRawValue and allCases all derive.
//
//   enum class Reason { unavailable, invalid };
//   constexpr auto qelEnum(Reason) {
//       return qel::EnumTable<Reason, 2>{"Reason", {{{Reason::unavailable, "unavailable"},
//                                                     {Reason::invalid, "invalid"}}}};
//   }

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

template <class E, std::size_t N>
struct EnumTable {
    std::string_view name;  // the enum's own short name, for failure texts
    std::array<std::pair<E, std::string_view>, N> cases;
};

template <class E>
concept RawEnum = std::is_enum_v<E> && requires(E e) { qelEnum(e).cases; };

template <RawEnum E>
constexpr auto enumTable() {
    return qelEnum(E{});
}

template <RawEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : enumTable<E>().cases) {
        if (c == value) return raw;
    }
    return {};
}

template <RawEnum E>
constexpr std::optional<E> fromRawValue(std::string_view raw) {
    for (const auto& [c, text] : enumTable<E>().cases) {
        if (text == raw) return c;
    }
    return std::nullopt;
}

template <RawEnum E>
constexpr auto allCases() {
    constexpr auto table = enumTable<E>();
    std::array<E, table.cases.size()> out{};
    for (std::size_t i = 0; i < table.cases.size(); ++i) out[i] = table.cases[i].first;
    return out;
}

}  // namespace qel
