#pragma once
// What the codec learns from a table when the program is built: the key set (inlined records' names in
// place), where each entry's keys start, the reading plan, the tags of union alternatives, and the
// checks that turn a mistaken table into a build error. Internal to the record machinery.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/json/Record.h"

namespace qel::json {

template <class T>
using MembersOf = decltype(T::members());
template <class T>
inline constexpr std::size_t kEntryCount = std::tuple_size_v<MembersOf<T>>;

template <class T>
constexpr bool isLenient() {
    if constexpr (requires { T::lenient; }) {
        return T::lenient;
    } else {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// The key set of a table: every entry's wire name in table order, inlined records' names in place.

template <class T>
constexpr std::size_t flatCount();

template <class E>
constexpr std::size_t entryWidth() {
    if constexpr (IsInlined<E>::value) {
        using S = typename E::Stored;
        if constexpr (TableRecord<S>) {
            return flatCount<S>();
        } else {
            return 0;  // an inlined union: its alternative's keys are its own
        }
    } else if constexpr (IsReadingOrder<E>::value) {
        return 0;
    } else {
        return 1;
    }
}

template <class T>
constexpr std::size_t flatCount() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (std::size_t{0} + ... + entryWidth<std::tuple_element_t<I, MembersOf<T>>>());
    }(std::make_index_sequence<kEntryCount<T>>{});
}

// Where each entry's keys start in the key set.
template <class T>
constexpr auto entryOffsets() {
    std::array<std::size_t, kEntryCount<T> + 1> out{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::size_t at = 0;
        ((out[I] = at, at += entryWidth<std::tuple_element_t<I, MembersOf<T>>>()), ...);
        out[kEntryCount<T>] = at;
    }(std::make_index_sequence<kEntryCount<T>>{});
    return out;
}
template <class T>
inline constexpr auto kOffsets = entryOffsets<T>();

template <class T>
constexpr void appendKeys(std::string_view* out, std::size_t& n) {
    std::apply(
        [&](const auto&... e) {
            (
                [&] {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (IsInlined<E>::value) {
                        if constexpr (TableRecord<typename E::Stored>) appendKeys<typename E::Stored>(out, n);
                    } else if constexpr (!IsReadingOrder<E>::value) {
                        out[n++] = e.name;
                    }
                }(),
                ...);
        },
        T::members());
}

template <class T>
constexpr auto flatKeys() {
    std::array<std::string_view, flatCount<T>()> out{};
    std::size_t n = 0;
    if constexpr (flatCount<T>() > 0) appendKeys<T>(out.data(), n);
    return out;
}

template <TableRecord T>
inline constexpr auto kKeysOf = flatKeys<T>();

template <class T>
constexpr KeySet keysOf() {
    return KeySet(kKeysOf<T>);
}

template <TableRecord T>
constexpr std::size_t keyIndex(std::string_view name) {
    for (std::size_t i = 0; i < kKeysOf<T>.size(); ++i) {
        if (kKeysOf<T>[i] == name) return i;
    }
    return kKeysOf<T>.size();
}

// The reading order of a table's keys: those its ReadingOrder names first, then the rest in order.
template <class T>
constexpr auto readingNames() {
    std::size_t count = 0;
    std::array<std::string_view, flatCount<T>()> names{};
    std::apply(
        [&](const auto&... e) {
            (
                [&] {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (IsReadingOrder<E>::value) {
                        for (std::string_view n : e.names) {
                            if (count < names.size()) names[count] = n;
                            ++count;
                        }
                    }
                }(),
                ...);
        },
        T::members());
    return std::pair{names, count};
}

template <class T>
constexpr bool hasReadingOrder() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return (false || ... || IsReadingOrder<std::tuple_element_t<I, MembersOf<T>>>::value);
    }(std::make_index_sequence<kEntryCount<T>>{});
}

// Checks a table once: no name twice, a reading order names only members of the table, once each.
template <TableRecord T>
constexpr bool tableWellFormed() {
    const auto& keys = kKeysOf<T>;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i] == keys[j]) return false;
        }
    }
    const auto [names, count] = readingNames<T>();
    if (count > names.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (keyIndex<T>(names[i]) == keys.size()) return false;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (names[i] == names[j]) return false;
        }
    }
    return true;
}

template <TableRecord T>
constexpr auto readingPlan();

// The key slot of the field of T whose member pointer is `P`, or the key count when no field has it.
template <TableRecord T, auto P>
constexpr std::size_t slotOfMember() {
    std::size_t slot = kKeysOf<T>.size();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using E = std::tuple_element_t<I, MembersOf<T>>;
                if constexpr (IsField<E>::value) {
                    if constexpr (std::is_same_v<std::remove_cv_t<decltype(E::pointer)>, decltype(P)>) {
                        if (E::pointer == P) slot = kOffsets<T>[I];
                    }
                }
            }(),
            ...);
    }(std::make_index_sequence<kEntryCount<T>>{});
    return slot;
}

// Every conditional member is read after the member its condition looks at.
template <TableRecord T>
constexpr bool conditionsWellFormed() {
    constexpr auto plan = readingPlan<T>();
    const auto position = [&](std::size_t slot) {
        for (std::size_t i = 0; i < plan.size(); ++i) {
            if (plan[i] == slot) return i;
        }
        return plan.size();
    };
    bool ok = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using E = std::tuple_element_t<I, MembersOf<T>>;
                if constexpr (IsField<E>::value) {
                    if constexpr (IsReadWhen<typename E::Condition>::value) {
                        const std::size_t other = slotOfMember<T, E::Condition::other>();
                        ok = ok && other < plan.size() && position(other) < position(kOffsets<T>[I]);
                    }
                }
            }(),
            ...);
    }(std::make_index_sequence<kEntryCount<T>>{});
    return ok;
}

template <TableRecord T>
constexpr auto readingPlan() {
    std::array<std::size_t, flatCount<T>()> plan{};
    const auto [names, count] = readingNames<T>();
    std::size_t n = 0;
    for (std::size_t i = 0; i < count && n < plan.size(); ++i) plan[n++] = keyIndex<T>(names[i]);
    for (std::size_t k = 0; k < plan.size() && n < plan.size(); ++k) {
        bool listed = false;
        for (std::size_t i = 0; i < count; ++i) listed = listed || keyIndex<T>(names[i]) == k;
        if (!listed) plan[n++] = k;
    }
    return plan;
}

// A name given to readMember: checked against the table when the program is built.
void memberNameNotInTable();  // never defined: reaching it at compile time is the error

template <class T>
struct MemberName {
    std::string_view name;
    consteval MemberName(std::string_view n) : name(n) {  // NOLINT: converts from a literal
        if (keyIndex<T>(n) == kKeysOf<T>.size()) memberNameNotInTable();
    }
    consteval MemberName(const char* n) : MemberName(std::string_view(n)) {}  // NOLINT
};

// ---------------------------------------------------------------------------------------------------
// Unions

enum class TagKind : std::uint8_t { none, text, boolean, enumeration, conflicting };

// The tag an alternative carries for the discriminator: its literal, found in the alternative's table,
// in its inlined records, or agreed by every alternative of a union.
struct Tag {
    TagKind kind = TagKind::none;
    std::string_view text{};  // text tags and the raw value of enumeration tags
    bool flag = false;
    constexpr bool operator==(const Tag&) const = default;
};

template <class A>
constexpr Tag tagOf(std::string_view discriminator);

template <class T>
constexpr Tag tableTag(std::string_view discriminator) {
    Tag tag;
    std::apply(
        [&](const auto&... e) {
            (
                [&] {
                    using E = std::decay_t<decltype(e)>;
                    Tag found;
                    if constexpr (std::is_same_v<E, LiteralText>) {
                        if (e.name == discriminator) found = {TagKind::text, e.value, false};
                    } else if constexpr (std::is_same_v<E, LiteralBool>) {
                        if (e.name == discriminator) found = {TagKind::boolean, {}, e.value};
                    } else if constexpr (IsLiteralEnum<E>::value) {
                        if (e.name == discriminator) found = {TagKind::enumeration, rawText(e.value), false};
                    } else if constexpr (IsInlined<E>::value) {
                        found = tagOf<typename E::Stored>(discriminator);
                    }
                    if (found.kind != TagKind::none) tag = tag.kind == TagKind::none ? found : Tag{TagKind::conflicting};
                }(),
                ...);
        },
        T::members());
    return tag;
}

template <class A>
constexpr Tag tagOf(std::string_view discriminator) {
    if constexpr (TableUnion<A>) {
        using Variant = decltype(A::value);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            const std::array<Tag, sizeof...(I)> tags{tagOf<std::variant_alternative_t<I, Variant>>(discriminator)...};
            for (const Tag& t : tags) {
                if (!(t == tags[0])) return Tag{TagKind::conflicting};
            }
            return tags[0];
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    } else if constexpr (TableRecord<A>) {
        return tableTag<A>(discriminator);
    } else {
        return Tag{};
    }
}

template <class A>
constexpr bool declares(std::string_view name) {
    if constexpr (TableRecord<A>) {
        return keyIndex<A>(name) < kKeysOf<A>.size();
    } else {
        return false;
    }
}

// The text or boolean tag an alternative carries, if any (for hand-written dispatch over a union).
template <class A>
constexpr std::optional<std::string_view> textTagOf(std::string_view discriminator) {
    const Tag tag = tagOf<A>(discriminator);
    if (tag.kind == TagKind::text || tag.kind == TagKind::enumeration) return tag.text;
    return std::nullopt;
}
template <class A>
constexpr std::optional<bool> boolTagOf(std::string_view discriminator) {
    const Tag tag = tagOf<A>(discriminator);
    if (tag.kind == TagKind::boolean) return tag.flag;
    return std::nullopt;
}

template <class Variant>
constexpr auto tagsOf(std::string_view discriminator) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Tag, sizeof...(I)>{tagOf<std::variant_alternative_t<I, Variant>>(discriminator)...};
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// The enumeration a union's tags are cases of (void when the tags are texts or bools).
template <class A>
struct TagEnumOf {
    using type = void;
};

template <class T, class Entries = MembersOf<T>>
struct TableTagEnum;
template <class T, class... Es>
struct TableTagEnum<T, std::tuple<Es...>> {
    template <class E>
    struct Pick {
        using type = void;
    };
    template <class E>
    struct Pick<LiteralEnum<E>> {
        using type = E;
    };
    template <auto Ptr>
    struct Pick<Inlined<Ptr>> {
        using type = typename TagEnumOf<typename Inlined<Ptr>::Stored>::type;
    };
    template <class Acc, class Next>
    using Merge = std::conditional_t<std::is_void_v<Acc>, Next, Acc>;
    template <class... Ts>
    struct Fold {
        using type = void;
    };
    template <class A, class... Rest>
    struct Fold<A, Rest...> {
        using type = Merge<A, typename Fold<Rest...>::type>;
    };
    using type = typename Fold<typename Pick<Es>::type...>::type;
};

template <class A>
    requires TableRecord<A>
struct TagEnumOf<A> {
    using type = typename TableTagEnum<A>::type;
};
template <class A>
    requires(TableUnion<A> && !TableRecord<A>)
struct TagEnumOf<A> {
    using type = typename TagEnumOf<std::variant_alternative_t<0, decltype(A::value)>>::type;
};

// Checks a tag union once: every alternative carries a tag of one kind, no tag twice, a boolean union
// has both values, an enumeration tag covers every case unless the union has its own unknown text.
template <TableUnion T>
constexpr bool tagsWellFormed() {
    using Variant = decltype(T::value);
    constexpr UnionInfo info = T::unionInfo();
    const auto tags = tagsOf<Variant>(info.discriminator);
    const TagKind kind = tags[0].kind;
    if (kind != TagKind::text && kind != TagKind::boolean && kind != TagKind::enumeration) return false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].kind != kind) return false;
        for (std::size_t j = i + 1; j < tags.size(); ++j) {
            if (tags[i] == tags[j]) return false;
        }
    }
    if (kind == TagKind::boolean && tags.size() != 2) return false;
    if constexpr (!std::is_void_v<typename TagEnumOf<T>::type>) {
        using E = typename TagEnumOf<T>::type;
        if (info.unknownText.empty() && tags.size() != RawValues<E>::entries.size()) return false;
    }
    return true;
}

// The own members of a member-chosen union's alternatives: each one's first name.
template <class Variant>
constexpr bool marksWellFormed() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        if constexpr (!(TableRecord<std::variant_alternative_t<I, Variant>> && ...)) {
            return false;
        } else {
            const std::array<std::string_view, sizeof...(I)> marks{kKeysOf<std::variant_alternative_t<I, Variant>>[0]...};
            for (std::size_t a = 0; a < marks.size(); ++a) {
                for (std::size_t b = a + 1; b < marks.size(); ++b) {
                    if (marks[a] == marks[b]) return false;
                }
            }
            return true;
        }
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}
template <class Variant>
constexpr auto marksOf() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, sizeof...(I)>{kKeysOf<std::variant_alternative_t<I, Variant>>[0]...};
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Checks a presence union once: two alternatives, exactly one of them declares the member.
template <TableUnion T>
constexpr bool presenceWellFormed() {
    using Variant = decltype(T::value);
    if constexpr (std::variant_size_v<Variant> != 2) {
        return false;
    } else {
        constexpr UnionInfo info = T::unionInfo();
        return declares<std::variant_alternative_t<0, Variant>>(info.discriminator) !=
               declares<std::variant_alternative_t<1, Variant>>(info.discriminator);
    }
}

// ---------------------------------------------------------------------------------------------------
// Unions chosen through their alternatives' own discriminators (UnionInfo::readingOrder)

// Every name any alternative declares, through nested unions, each once.
template <class A>
constexpr void appendAlternativeKeys(std::string_view* out, std::size_t& n, std::size_t capacity) {
    if constexpr (TableUnion<A>) {
        using Variant = decltype(A::value);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (appendAlternativeKeys<std::variant_alternative_t<I, Variant>>(out, n, capacity), ...);
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    } else if constexpr (TableRecord<A>) {
        for (std::string_view key : kKeysOf<A>) {
            bool seen = false;
            for (std::size_t i = 0; i < n; ++i) seen = seen || out[i] == key;
            if (!seen && n < capacity) out[n++] = key;
        }
    }
}

template <class A>
constexpr std::size_t alternativeKeyBound() {
    if constexpr (TableUnion<A>) {
        using Variant = decltype(A::value);
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::size_t{0} + ... + alternativeKeyBound<std::variant_alternative_t<I, Variant>>());
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    } else if constexpr (TableRecord<A>) {
        return kKeysOf<A>.size();
    } else {
        return 0;
    }
}

// The names in an array as long as they could be, and how many there are.
template <TableUnion T>
constexpr auto collectedUnionKeys() {
    std::array<std::string_view, alternativeKeyBound<T>()> all{};
    std::size_t n = 0;
    appendAlternativeKeys<T>(all.data(), n, all.size());
    return std::pair{all, n};
}

template <TableUnion T>
constexpr auto unionKeys() {
    constexpr auto collected = collectedUnionKeys<T>();
    std::array<std::string_view, collected.second> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = collected.first[i];
    return out;
}
template <TableUnion T>
inline constexpr auto kUnionKeysOf = unionKeys<T>();

// Whether `name` is the tag discriminator of A or of a union among its alternatives.
template <class A>
constexpr bool discriminates(std::string_view name) {
    if constexpr (TableUnion<A>) {
        constexpr UnionInfo info = A::unionInfo();
        if (info.choice == Choice::tag && info.discriminator == name) return true;
        using Variant = decltype(A::value);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (false || ... || discriminates<std::variant_alternative_t<I, Variant>>(name));
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    } else {
        return false;
    }
}

// Checks a union's reading order once: a tag union, each name a discriminator of it or of its
// alternatives, listed once, its own among them.
template <TableUnion T>
constexpr bool orderWellFormed() {
    constexpr UnionInfo info = T::unionInfo();
    if (info.choice != Choice::tag) return false;
    bool own = false;
    for (std::size_t i = 0; i < info.orderCount; ++i) {
        if (!discriminates<T>(info.order[i])) return false;
        own = own || info.order[i] == info.discriminator;
        for (std::size_t j = i + 1; j < info.orderCount; ++j) {
            if (info.order[i] == info.order[j]) return false;
        }
    }
    return own;
}

// A union inlined beside other members cannot be read: its alternatives' keys are not the record's.
template <class T>
constexpr bool readable() {
    if constexpr (TableRecord<T>) {
        if constexpr (kEntryCount<T> == 1) return true;
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (true && ... && [] {
                using E = std::tuple_element_t<I, MembersOf<T>>;
                if constexpr (IsInlined<E>::value) {
                    return !TableUnion<typename E::Stored>;
                } else {
                    return true;
                }
            }());
        }(std::make_index_sequence<kEntryCount<T>>{});
    } else {
        return true;
    }
}

}  // namespace qel::json
