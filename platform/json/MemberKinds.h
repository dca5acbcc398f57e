#pragma once
// What each member of a table is read as, by wire name: an array, a dictionary, an integer, a number, a
// date-time, a literal, or nullable (present, null allowed). Derived from the table alone, so the
// conformance tests can hold every record against the lists it must match.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>

#include "platform/json/Record.h"

namespace qel::json {

using MemberKinds = std::map<std::string, std::set<std::string>, std::less<>>;

namespace kinds_detail {

template <class T>
void collect(MemberKinds& out);

template <class E>
void entryKinds(const E& entry, MemberKinds& out) {
    if constexpr (IsField<E>::value) {
        using V = typename E::Value;
        auto& kinds = out[std::string(entry.name)];
        if constexpr (IsVector<V>::value) kinds.insert("array");
        if constexpr (IsStringMap<V>::value) kinds.insert("dictionary");
        if constexpr (std::is_same_v<V, std::int64_t>) kinds.insert("integer");
        if constexpr (std::is_same_v<V, double>) kinds.insert("number");
        if constexpr (std::is_same_v<std::decay_t<decltype(entry.rule)>, decl::DateTime>) kinds.insert("dateTime");
        if (entry.presence == Presence::nullable) kinds.insert("nullable");
    } else if constexpr (IsInlined<E>::value) {
        if constexpr (TableRecord<typename E::Stored>) collect<typename E::Stored>(out);
    } else if constexpr (std::is_same_v<E, LiteralText> || std::is_same_v<E, LiteralBool> ||
                         IsLiteralEnum<E>::value) {
        out[std::string(entry.name)].insert("literal");
    }
}

template <class T>
void collect(MemberKinds& out) {
    std::apply([&out](const auto&... entries) { (entryKinds(entries, out), ...); }, T::members());
}

}  // namespace kinds_detail

template <class T>
    requires TableRecord<T>
MemberKinds memberKindsOf() {
    MemberKinds out;
    kinds_detail::collect<T>(out);
    return out;
}

}  // namespace qel::json
