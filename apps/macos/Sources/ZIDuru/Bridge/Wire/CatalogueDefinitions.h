/*
 * Turns the rows of a table into arrays indexed by case number, so naming a case, decoding its
 * record and building its union each take one array access, while finding a case by method is a
 * binary search over a sorted copy. All of it rests on the cases being numbered from 0 to
 * kCountOf<Case> - 1 in row order, because the case number is also the variant index. A method
 * text becomes a case through caseOf, and decodeRecord then reads that case's record and wraps it
 * through Union::make and fromAlternative.
 */
#pragma once
// The catalogue's templates, for the one .cpp that owns a table (Catalogue.h): it includes this file and
// writes QEL_CATALOGUE_INSTANTIATE(Case) once.

#include <algorithm>
#include <array>

#include "Bridge/Wire/Catalogue.h"

namespace qel::bridge_catalogue {

namespace catalogue_detail {

template <class Case>
constexpr auto methodTable() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, sizeof...(I)>{Row<static_cast<Case>(I)>::method...};
    }(std::make_index_sequence<kCountOf<Case>>{});
}

template <class Case>
constexpr bool namesDistinct() {
    // Compares each pair of names once; the static_assert in methodOf runs this at compile time,
    // so it costs nothing at run time.
    constexpr auto names = methodTable<Case>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (names[i] == names[j]) return false;
        }
    }
    return true;
}

// The methods in byte order with their cases, for lookup by binary search.
template <class Case>
const auto& sortedMethods() {
    // Built on the first call and kept for the life of the program. Pairs sort by method first:
    // cases 0 and 1 with methods "b" and "a" become {"a", 1}, {"b", 0}, so each entry must carry
    // its case along.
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
Union<Case> takeAlternative(void* alternative) {
    using Taken = Alternative<static_cast<Case>(I)>;
    return Union<Case>(Variant<Case>(std::in_place_index<I>, std::move(*static_cast<Taken*>(alternative))));
}

template <class Case, std::size_t I>
Union<Case> decodeOne(json::Value v, const json::Path& path) {
    constexpr auto c = static_cast<Case>(I);
    return Union<Case>::template make<c>(json::decodeValue<typename Row<c>::Record>(v, path));
}

}  // namespace catalogue_detail

template <class Case>
std::string_view methodOf(Case c) {
    // Two rows with one method would leave caseOf no single answer, so instantiating such a table
    // stops the build.
    static_assert(catalogue_detail::namesDistinct<Case>(), "a method stands twice in one table");
    static constexpr auto names = catalogue_detail::methodTable<Case>();
    return names[static_cast<std::size_t>(c)];
}

template <class Case>
std::optional<Case> caseOf(std::string_view method) {
    const auto& sorted = catalogue_detail::sortedMethods<Case>();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), method,
                               [](const auto& entry, std::string_view m) { return entry.first < m; });
    // lower_bound gives the first entry not below the method, which need not be equal to it. With
    // "a.get" and "a.set" in the table, "a.ge" lands on "a.get" and must give nullopt, while "b"
    // lands on the end.
    if (it == sorted.end() || it->first != method) return std::nullopt;
    return it->second;
}

template <class Case>
Union<Case> decodeRecord(Case c, json::Value v, const json::Path& path) {
    using Decode = Union<Case> (*)(json::Value, const json::Path&);
    // One function pointer per row turns the run-time case into the compile-time index decodeOne
    // needs. The index is not range-checked, so c must be a case of the table, such as one from
    // caseOf.
    static constexpr auto decoders = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Decode, sizeof...(I)>{&catalogue_detail::decodeOne<Case, I>...};
    }(std::make_index_sequence<kCountOf<Case>>{});
    return decoders[static_cast<std::size_t>(c)](v, path);
}

template <class Case>
void encodeRecord(const Union<Case>& u, json::Writer& w) {
    std::visit([&](const auto& alternative) { json::encodeValue(alternative.record, w); }, u.value);
}

// Written out rather than defaulted: GCC refuses an explicit instantiation of a member defaulted out
// of line.
template <class Case>
Union<Case>::Union() {}
template <class Case>
Union<Case>::Union(Variant<Case>&& v) : value(std::move(v)) {}
template <class Case>
Union<Case> Union<Case>::fromAlternative(std::size_t index, void* alternative) {
    using Take = Union (*)(void*);
    static constexpr auto takers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Take, sizeof...(I)>{&catalogue_detail::takeAlternative<Case, I>...};
    }(std::make_index_sequence<kCountOf<Case>>{});
    // Calls the taker for this row. The index must be below the row count and match the type
    // behind the pointer, as Union::make ensures by deriving both from one case.
    return takers[index](alternative);
}
template <class Case>
Union<Case>::Union(const Union& other) : value(other.value) {}
template <class Case>
Union<Case>::Union(Union&& other) noexcept : value(std::move(other.value)) {}
template <class Case>
Union<Case>& Union<Case>::operator=(const Union& other) {
    value = other.value;
    return *this;
}
template <class Case>
Union<Case>& Union<Case>::operator=(Union&& other) noexcept {
    value = std::move(other.value);
    return *this;
}
template <class Case>
Union<Case>::~Union() {}
template <class Case>
bool Union<Case>::operator==(const Union& other) const {
    return value == other.value;
}

}  // namespace qel::bridge_catalogue

// Member by member rather than the whole class: clang instantiates a constrained member (stateKey) of an
// explicitly instantiated class even where its constraint fails.
#define QEL_CATALOGUE_INSTANTIATE(Case)                                                            \
    namespace qel::bridge_catalogue {                                                              \
    template Union<Case>::Union();                                                                 \
    template Union<Case>::Union(Variant<Case>&&);                                                  \
    template Union<Case>::Union(const Union<Case>&);                                               \
    template Union<Case>::Union(Union<Case>&&) noexcept;                                           \
    template Union<Case>& Union<Case>::operator=(const Union<Case>&);                              \
    template Union<Case>& Union<Case>::operator=(Union<Case>&&) noexcept;                          \
    template Union<Case>::~Union();                                                                \
    template bool Union<Case>::operator==(const Union<Case>&) const;                               \
    template Union<Case> Union<Case>::fromAlternative(std::size_t, void*);                         \
    template std::string_view methodOf(Case);                                                      \
    template std::optional<Case> caseOf(std::string_view);                                         \
    template Union<Case> decodeRecord(Case, json::Value, const json::Path&);                       \
    template void encodeRecord(const Union<Case>&, json::Writer&);                                 \
    }
