#pragma once
// Raw-value tables written once as a list of texts, for the many small enumerations of the bridge's
// call records and for twin enumerations (the same cases in distinct types) that share one list.
// The texts follow the cases' declaration order: the n-th text belongs to the n-th case.
//
//   enum class Mode { screenshot, record };
//   inline constexpr RawTexts<2> kModeTexts{"Mode", {"screenshot", "record"}};
//   template <> struct qel::RawValues<Mode> : qel::RawTable<Mode, kModeTexts> {};

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/enums/RawValues.h"

namespace qel {

template <std::size_t N>
struct RawTexts {
    std::string_view name;  // the enumeration's innermost name, for failure texts
    std::array<std::string_view, N> texts;
};

template <class E, const auto& Texts>
struct RawTable {
    static constexpr std::string_view name = Texts.name;
    static constexpr auto entries = [] {
        std::array<RawEntry<E>, Texts.texts.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = {static_cast<E>(i), Texts.texts[i]};
        return out;
    }();
};

}  // namespace qel
