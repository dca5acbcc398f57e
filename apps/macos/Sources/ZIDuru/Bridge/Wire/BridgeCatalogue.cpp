#include "Bridge/Wire/BridgeCatalogue.h"

#include <algorithm>
#include <array>

namespace qel::bridge_catalogue {

namespace {

template <class Case>
constexpr auto methodTable() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, sizeof...(I)>{Row<static_cast<Case>(I)>::method...};
    }(std::make_index_sequence<kCountOf<Case>>{});
}

template <class Case>
constexpr bool namesDistinct() {
    constexpr auto names = methodTable<Case>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (names[i] == names[j]) return false;
        }
    }
    return true;
}
static_assert(kCallCount == 76 && kPostCount == 20 && kEventCount == 34);
static_assert(namesDistinct<NativeCallCase>() && namesDistinct<NativePostCase>() && namesDistinct<NativeEventCase>());

// The methods in byte order with their cases, for lookup by binary search.
template <class Case>
const auto& sortedMethods() {
    static const auto sorted = [] {
        constexpr auto names = methodTable<Case>();
        std::array<std::pair<std::string_view, Case>, names.size()> out{};
        for (std::size_t i = 0; i < names.size(); ++i) out[i] = {names[i], static_cast<Case>(i)};
        std::sort(out.begin(), out.end());
        return out;
    }();
    return sorted;
}

template <class Case, std::size_t I>
Union<Case> decodeOne(json::Value v, const json::Path& path) {
    constexpr auto c = static_cast<Case>(I);
    return Union<Case>::template make<c>(json::decodeValue<typename Row<c>::Record>(v, path));
}

}  // namespace

template <class Case>
std::string_view methodOf(Case c) {
    static constexpr auto names = methodTable<Case>();
    return names[static_cast<std::size_t>(c)];
}

template <class Case>
std::optional<Case> caseOf(std::string_view method) {
    const auto& sorted = sortedMethods<Case>();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), method,
                               [](const auto& entry, std::string_view m) { return entry.first < m; });
    if (it == sorted.end() || it->first != method) return std::nullopt;
    return it->second;
}

template <class Case>
Union<Case> decodeRecord(Case c, json::Value v, const json::Path& path) {
    using Decode = Union<Case> (*)(json::Value, const json::Path&);
    static constexpr auto decoders = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Decode, sizeof...(I)>{&decodeOne<Case, I>...};
    }(std::make_index_sequence<kCountOf<Case>>{});
    return decoders[static_cast<std::size_t>(c)](v, path);
}

template <class Case>
void encodeRecord(const Union<Case>& u, json::Writer& w) {
    std::visit([&](const auto& alternative) { json::encodeValue(alternative.record, w); }, u.value);
}

template <class Case>
std::string Union<Case>::stateKey() const
    requires std::same_as<Case, NativeEventCase>
{
    if (const auto* state = get<NativeEventCase::userAppState>()) return std::string(name()) + ":" + state->appId;
    return std::string(name());
}

template std::string_view methodOf(NativeCallCase);
template std::string_view methodOf(NativePostCase);
template std::string_view methodOf(NativeEventCase);
template std::optional<NativeCallCase> caseOf(std::string_view);
template std::optional<NativePostCase> caseOf(std::string_view);
template std::optional<NativeEventCase> caseOf(std::string_view);
template Union<NativeCallCase> decodeRecord(NativeCallCase, json::Value, const json::Path&);
template Union<NativePostCase> decodeRecord(NativePostCase, json::Value, const json::Path&);
template Union<NativeEventCase> decodeRecord(NativeEventCase, json::Value, const json::Path&);
template void encodeRecord(const Union<NativeCallCase>&, json::Writer&);
template void encodeRecord(const Union<NativePostCase>&, json::Writer&);
template void encodeRecord(const Union<NativeEventCase>&, json::Writer&);
template std::string Union<NativeEventCase>::stateKey() const;

}  // namespace qel::bridge_catalogue
