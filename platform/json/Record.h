#pragma once
// The record machinery: a record declares its members once, in a constant table next to the struct,
// and strict decoding, encoding (in table order) and equality derive from that table.
//
//   struct FileRef {
//       std::string id;
//       std::string name;
//       std::int64_t size = 0;
//       static constexpr auto members() {
//           using namespace qel::json::decl;
//           return table(field<&FileRef::id>("id", Text{1, 128, "^[a-zA-Z0-9_-]+$"}),
//                        field<&FileRef::name>("name", Text{0, 255}),
//                        field<&FileRef::size>("size", Int{0, kMaxInt}));
//       }
//   };
//
// Table entries:
//   field<&T::m>(name, rule)           required, or optional when the field is std::optional
//   nullable<&T::m>(name, rule)        must be present, null allowed
//   optionalOrNull<&T::m>(name, rule)  absent or null both give none
//   literal(name, "text"), literal(name, true), literal(name, Enum::value)
//   inlined<&T::m>()                   a record (or union) whose members stand in this object; its
//                                      names join this record's key set
//   readingOrder("b", "a")             these members are read first, in this order; the rest follow
//                                      in table order (writing keeps table order)
// `.checked(fn)` adds a check that runs right after the member is read. The table's names, inlined ones
// included, are the record's key set; a name twice does not build.
//
// Rules: Text{min, max, pattern, unit} (unit: Unit::scalars by default, utf16, graphemes, bytes),
// Int{min, max}, Number{min, max}, DateTime{maxLength}, Items{min, max, unique}, Keys{pattern},
// Each{rule, Items{...}, "own message"} (a rule for every item; bounds and message optional).
//
// `static constexpr bool lenient = true;` in the record: members outside the table are ignored.
//
// Unions are structs holding `std::variant<...> value` with `static constexpr UnionInfo unionInfo()`:
//   {name, discriminator}                 each alternative declares the discriminator as a literal
//                                         (text, bool or enumeration case) and is chosen by it;
//                                         an unknown tag fails with "Unknown <name> <member>."
//   UnionInfo{...}.unknown("Unknown mode {tag}.")  an unknown tag fails with this text at the object
//   UnionInfo{...}.byPresence()           two alternatives; the one declaring the discriminator is
//                                         chosen when that member is present (null included)
// An alternative's tag may come from its inlined records or, for an alternative that is a union,
// from all of its alternatives agreeing. A tagless alternative, a tag twice, a boolean union without
// both values or an enumeration tag missing a case (unless the union has its own unknown text) does
// not build.
//
// Hooks for what a table cannot say: `static T decodeJson(Value, const Path&)` (a hand-written decode;
// it can still use readMembers/readMember, whose literal names are checked against the table when
// built), `void encodeJson(Writer&) const`, and `static void checkMembers(const T&, const Keyed&)`
// (cross-member rules after the table is read).
// An enumeration with raw values may put `static E decodeJson(Value, const Path&)` in its RawValues<E>
// to read more than its raw values (retired names); it is still written as its raw value.
//
// Records and unions get operator== from their table; they live in namespace qel.

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"
#include "platform/json/Keyed.h"
#include "platform/json/Writer.h"
#include "platform/enums/RawValues.h"

namespace qel::json {

// ---------------------------------------------------------------------------------------------------
// Member descriptors

enum class Presence : std::uint8_t { required, optional, nullable, optionalOrNull };

// What a check hook reports: a broken rule ("<member> <rule>.") or a whole text of its own.
struct Failure {
    std::string text;
    bool isRule = true;
};
inline Failure ruleFailure(std::string rule) { return {std::move(rule), true}; }
inline Failure messageFailure(std::string text) { return {std::move(text), false}; }

namespace decl {

using json::Unit;

struct NoRule {};
struct Text {
    std::int64_t min = 0;
    std::int64_t max = kMaxInt;
    std::string_view pattern{};  // empty: no pattern
    Unit unit = Unit::scalars;   // what the length counts
};
struct Int {
    std::int64_t min = kMinInt;
    std::int64_t max = kMaxInt;
};
struct Number {
    double min;
    double max;
};
struct DateTime {
    std::int64_t maxLength;
};
struct Items {
    std::int64_t min = 0;
    std::int64_t max = kMaxInt;
    bool unique = false;
};
struct Keys {
    std::string_view pattern;
};
// A rule for every item of an array, with the array's own bounds. A broken item fails the member with
// "<member> <rule>." or, when given, with `message` as the whole text.
template <class Rule>
struct Each {
    Rule rule;
    Items items{};
    std::string_view message{};
};
template <class Rule>
Each(Rule) -> Each<Rule>;
template <class Rule>
Each(Rule, Items) -> Each<Rule>;
template <class Rule>
Each(Rule, Items, std::string_view) -> Each<Rule>;

}  // namespace decl

template <class>
struct MemberPointer;
template <class C, class M>
struct MemberPointer<M C::*> {
    using Owner = C;
    using Type = M;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct IsEach : std::false_type {};
template <class R>
struct IsEach<decl::Each<R>> : std::true_type {};

template <class T>
struct Unwrap {
    using type = T;
};
template <class T>
struct Unwrap<std::optional<T>> {
    using type = T;
};

template <auto Ptr, class Rule>
struct Field {
    using Owner = typename MemberPointer<decltype(Ptr)>::Owner;
    using Stored = typename MemberPointer<decltype(Ptr)>::Type;
    using Value = typename Unwrap<Stored>::type;
    using Check = std::optional<Failure> (*)(const Value&);

    std::string_view name;
    Rule rule;
    Presence presence;
    Check check = nullptr;

    constexpr Field checked(Check fn) const {
        Field f = *this;
        f.check = fn;
        return f;
    }
};

struct LiteralText {
    std::string_view name;
    std::string_view value;
};
struct LiteralBool {
    std::string_view name;
    bool value;
};
// A member whose value is one case of an enumeration, written as its raw value.
template <RawEnum E>
struct LiteralEnum {
    std::string_view name;
    E value;
};

// A member record (or union) whose members stand in the parent's object; their names join the
// parent's key set.
template <auto Ptr>
struct Inlined {
    using Owner = typename MemberPointer<decltype(Ptr)>::Owner;
    using Stored = typename MemberPointer<decltype(Ptr)>::Type;
    static constexpr auto pointer = Ptr;
};

// The names read first, in this order; the other members follow in table order.
template <std::size_t N>
struct ReadingOrder {
    std::array<std::string_view, N> names;
};

namespace decl {

template <class... Entries>
constexpr auto table(Entries... entries) {
    return std::tuple<Entries...>(entries...);
}

template <auto Ptr, class Rule = NoRule>
constexpr auto field(std::string_view name, Rule rule = {}) {
    using Stored = typename MemberPointer<decltype(Ptr)>::Type;
    return Field<Ptr, Rule>{name, rule, IsOptional<Stored>::value ? Presence::optional : Presence::required};
}

template <auto Ptr, class Rule = NoRule>
constexpr auto nullable(std::string_view name, Rule rule = {}) {
    static_assert(IsOptional<typename MemberPointer<decltype(Ptr)>::Type>::value, "a nullable member is a std::optional");
    return Field<Ptr, Rule>{name, rule, Presence::nullable};
}

template <auto Ptr, class Rule = NoRule>
constexpr auto optionalOrNull(std::string_view name, Rule rule = {}) {
    static_assert(IsOptional<typename MemberPointer<decltype(Ptr)>::Type>::value, "an optional member is a std::optional");
    return Field<Ptr, Rule>{name, rule, Presence::optionalOrNull};
}

constexpr LiteralText literal(std::string_view name, std::string_view value) { return {name, value}; }
// Only a real bool picks this one: a string literal would otherwise convert to bool before string_view.
template <class B>
    requires std::same_as<B, bool>
constexpr LiteralBool literal(std::string_view name, B value) {
    return {name, value};
}
template <RawEnum E>
constexpr LiteralEnum<E> literal(std::string_view name, E value) {
    return {name, value};
}

template <auto Ptr>
constexpr Inlined<Ptr> inlined() {
    static_assert(!IsOptional<typename MemberPointer<decltype(Ptr)>::Type>::value, "an inlined member is always there");
    return {};
}

template <class... Names>
constexpr ReadingOrder<sizeof...(Names)> readingOrder(Names... names) {
    return {{std::string_view(names)...}};
}

}  // namespace decl

// How a union chooses its alternative.
enum class Choice : std::uint8_t {
    tag,       // the discriminating member's value (text, bool or enumeration case)
    presence,  // the discriminating member is present (null included): the alternative declaring it
};

struct UnionInfo {
    std::string_view name;           // the record's own short name, for "Unknown <name> <member>."
    std::string_view discriminator;  // the discriminating member
    // Empty: an unknown tag fails at the discriminator with "Unknown <name> <member>.". Otherwise the
    // whole text, at the union's object; "{tag}" stands for the tag read.
    std::string_view unknownText{};
    Choice choice = Choice::tag;

    constexpr UnionInfo unknown(std::string_view pattern) const {
        UnionInfo u = *this;
        u.unknownText = pattern;
        return u;
    }
    constexpr UnionInfo byPresence() const {
        UnionInfo u = *this;
        u.choice = Choice::presence;
        return u;
    }
};

// ---------------------------------------------------------------------------------------------------
// Kinds of types and entries

template <class T>
concept TableRecord = requires { T::members(); };
template <class T>
concept TableUnion = requires(const T& t) {
    T::unionInfo();
    t.value;
} && IsVariant<decltype(T::value)>::value;
template <class T>
concept CustomDecode = requires(Value v, const Path& p) {
    { T::decodeJson(v, p) } -> std::same_as<T>;
};
template <class T>
concept CustomEncode = requires(const T& t, Writer& w) { t.encodeJson(w); };
template <class T>
concept CrossMemberCheck = requires(const T& t, const Keyed& c) { T::checkMembers(t, c); };

template <class T>
constexpr bool isLenient() {
    if constexpr (requires { T::lenient; }) {
        return T::lenient;
    } else {
        return false;
    }
}

template <class E>
struct IsInlined : std::false_type {};
template <auto Ptr>
struct IsInlined<Inlined<Ptr>> : std::true_type {};
template <class E>
struct IsReadingOrder : std::false_type {};
template <std::size_t N>
struct IsReadingOrder<ReadingOrder<N>> : std::true_type {};
template <class E>
struct IsLiteralEnum : std::false_type {};
template <class E>
struct IsLiteralEnum<LiteralEnum<E>> : std::true_type {};

template <class T>
using MembersOf = decltype(T::members());
template <class T>
inline constexpr std::size_t kEntryCount = std::tuple_size_v<MembersOf<T>>;

template <class T>
T decodeValue(Value v, const Path& path);
template <class T>
void encodeValue(const T& value, Writer& w);
template <class T>
bool equalValue(const T& a, const T& b);

bool equalText(std::string_view a, std::string_view b);  // canonical equivalence
bool dateTimeParses(std::string_view text);
bool keyMatches(std::string_view pattern, std::string_view key);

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

template <TableRecord T>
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
constexpr auto readingPlan() {
    std::array<std::size_t, flatCount<T>()> plan{};
    const auto [names, count] = readingNames<T>();
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) plan[n++] = keyIndex<T>(names[i]);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        bool listed = false;
        for (std::size_t i = 0; i < count; ++i) listed = listed || keyIndex<T>(names[i]) == k;
        if (!listed) plan[n++] = k;
    }
    return plan;
}

// A name given to readMember: checked against the table when the program is built.
void memberNameNotInTable();  // never defined: reaching it at compile time is the error

template <TableRecord T>
struct MemberName {
    std::string_view name;
    consteval MemberName(std::string_view n) : name(n) {  // NOLINT: converts from a literal
        if (keyIndex<T>(n) == kKeysOf<T>.size()) memberNameNotInTable();
    }
    consteval MemberName(const char* n) : MemberName(std::string_view(n)) {}  // NOLINT
};

// ---------------------------------------------------------------------------------------------------
// Rules

// The broken rule's text of one value, or nothing.
std::optional<std::string> textRuleFailure(std::string_view text, const decl::Text& rule);

template <class V, class Rule>
std::optional<std::string> valueRuleFailure(const V& value, const Rule& rule) {
    using namespace decl;
    if constexpr (std::is_same_v<Rule, NoRule>) {
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, Text>) {
        static_assert(std::is_same_v<V, std::string>, "a text rule applies to a string member");
        return textRuleFailure(value, rule);
    } else if constexpr (std::is_same_v<Rule, Int>) {
        static_assert(std::is_same_v<V, std::int64_t>, "an integer rule applies to an int64 member");
        if (value < rule.min || value > rule.max) return intRangeRule(rule.min, rule.max);
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, Number>) {
        static_assert(std::is_same_v<V, double>, "a number rule applies to a double member");
        if (!(rule.min <= value && value <= rule.max)) return numberRangeRule(rule.min, rule.max);
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, DateTime>) {
        static_assert(std::is_same_v<V, std::string>, "a date-time rule applies to a string member");
        if (auto broken = textRuleFailure(value, 0, rule.maxLength, std::nullopt)) {
            return broken;
        }
        if (!dateTimeParses(value)) return std::string(kDateTimeRule);
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, Items> || IsEach<Rule>::value) {
        static_assert(IsVector<V>::value, "an items rule applies to an array member");
        const Items& items = [&]() -> const Items& {
            if constexpr (IsEach<Rule>::value) {
                return rule.items;
            } else {
                return rule;
            }
        }();
        const auto count = static_cast<std::int64_t>(value.size());
        if (count < items.min || count > items.max) return itemsRule(items.min, items.max);
        if (items.unique) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                for (std::size_t j = i + 1; j < value.size(); ++j) {
                    if (equalValue(value[i], value[j])) return std::string(kUniqueRule);
                }
            }
        }
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, Keys>) {
        static_assert(IsStringMap<V>::value, "a key rule applies to a dictionary member");
        for (const auto& entry : value) {
            if (!keyMatches(rule.pattern, entry.first)) {
                return "has the key " + entry.first + ", which must match " + std::string(rule.pattern);
            }
        }
        return std::nullopt;
    } else {
        static_assert(sizeof(Rule) == 0, "unknown rule");
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading one member

template <class V, class Rule>
V decodeRuled(const Keyed& c, std::string_view key, Value v, const Rule& rule) {
    Path at(c.path(), key);
    if constexpr (std::is_same_v<Rule, decl::Text> || std::is_same_v<Rule, decl::DateTime>) {
        static_assert(std::is_same_v<V, std::string>, "a text rule applies to a string member");
        std::string s = readString(v, at);
        if (auto broken = valueRuleFailure(s, rule)) throw c.invalid(key, *broken);
        return s;
    } else {
        V value = decodeValue<V>(v, at);
        if (auto broken = valueRuleFailure(value, rule)) throw c.invalid(key, *broken);
        if constexpr (IsEach<Rule>::value) {
            for (const auto& item : value) {
                if (auto broken = valueRuleFailure(item, rule.rule)) {
                    if (!rule.message.empty()) throw c.corrupted(key, std::string(rule.message));
                    throw c.invalid(key, *broken);
                }
            }
        }
        return value;
    }
}

template <class F>
void runCheck(const Keyed& c, const F& f, const typename F::Value& value) {
    if (f.check == nullptr) return;
    if (auto failure = f.check(value)) {
        if (failure->isRule) throw c.invalid(f.name, failure->text);
        throw c.corrupted(f.name, std::move(failure->text));
    }
}

template <class T, auto Ptr, class Rule>
void readEntry(const Keyed& c, Value v, T& out, const Field<Ptr, Rule>& f) {
    using F = Field<Ptr, Rule>;
    using V = typename F::Value;
    if constexpr (IsOptional<typename F::Stored>::value) {
        switch (f.presence) {
        case Presence::nullable:
            if (!v.valid()) c.failRequired(f.name);
            if (v.isNull()) return;
            break;
        case Presence::optionalOrNull:
            if (!v.valid() || v.isNull()) return;
            break;
        default:
            if (!v.valid()) return;
        }
        out.*Ptr = decodeRuled<V>(c, f.name, v, f.rule);
        runCheck(c, f, *(out.*Ptr));
    } else {
        if (!v.valid()) failKeyNotFound(c.path(), f.name);
        out.*Ptr = decodeRuled<V>(c, f.name, v, f.rule);
        runCheck(c, f, out.*Ptr);
    }
}

template <class T>
void readEntry(const Keyed& c, Value v, T&, const LiteralText& lit) {
    if (!v.valid()) failKeyNotFound(c.path(), lit.name);
    Path at(c.path(), lit.name);
    if (v.type() != Type::string) failTypeMismatch(at, "String", v);
    if (v.getString() != lit.value) throw c.invalid(lit.name, "must be " + std::string(lit.value));
}

template <class T>
void readEntry(const Keyed& c, Value v, T&, const LiteralBool& lit) {
    if (!v.valid()) failKeyNotFound(c.path(), lit.name);
    Path at(c.path(), lit.name);
    if (readBool(v, at) != lit.value) throw c.invalid(lit.name, lit.value ? "must be true" : "must be false");
}

template <RawEnum E>
constexpr std::string_view rawText(E e) {
    return RawValues<E>::entries[static_cast<std::size_t>(e)].text;
}

template <class T, class E>
void readEntry(const Keyed& c, Value v, T&, const LiteralEnum<E>& lit) {
    if (!v.valid()) failKeyNotFound(c.path(), lit.name);
    Path at(c.path(), lit.name);
    if (decodeValue<E>(v, at) != lit.value) throw c.invalid(lit.name, "must be " + std::string(rawText(lit.value)));
}

// One entry at its slot of the key set; inlined records read their own entries from the same view.
// `ByName` finds members by name (a view opened with some other key set).
template <bool ByName, std::size_t Slot, class T, class E>
void readSlot(const Keyed& c, T& out, const E& e);

template <bool ByName, std::size_t Base, class T>
void readTableOrder(const Keyed& c, T& out) {
    [[maybe_unused]] static constexpr auto entries = T::members();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (readSlot<ByName, Base + kOffsets<T>[I]>(c, out, std::get<I>(entries)), ...);
    }(std::make_index_sequence<kEntryCount<T>>{});
}

template <bool ByName, std::size_t Slot, class T, class E>
void readSlot(const Keyed& c, T& out, const E& e) {
    if constexpr (IsInlined<E>::value) {
        static_assert(TableRecord<typename E::Stored>, "an inlined union is read only as the whole table");
        readTableOrder<ByName, Slot>(c, out.*E::pointer);
    } else if constexpr (!IsReadingOrder<E>::value) {
        if constexpr (ByName) {
            readEntry(c, c.find(e.name), out, e);
        } else {
            readEntry(c, c.findSlot(Slot), out, e);
        }
    }
}

// The one flat key `index` (relative to Base) of T.
template <bool ByName, std::size_t Base, class T>
void readOne(const Keyed& c, T& out, std::size_t index) {
    [[maybe_unused]] static constexpr auto entries = T::members();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using E = std::tuple_element_t<I, MembersOf<T>>;
                constexpr std::size_t from = Base + kOffsets<T>[I];
                constexpr std::size_t to = Base + kOffsets<T>[I + 1];
                if (index < from || index >= to) return;
                if constexpr (IsInlined<E>::value) {
                    if constexpr (TableRecord<typename E::Stored>) readOne<ByName, from>(c, out.*E::pointer, index);
                } else if constexpr (!IsReadingOrder<E>::value) {
                    readSlot<ByName, from>(c, out, std::get<I>(entries));
                }
            }(),
            ...);
    }(std::make_index_sequence<kEntryCount<T>>{});
}

// Cross-member checks of inlined records, then the record's own.
template <class T>
void runMemberChecks(const T& out, const Keyed& c) {
    std::apply(
        [&](const auto&... e) {
            (
                [&] {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (IsInlined<E>::value) {
                        if constexpr (TableRecord<typename E::Stored>) runMemberChecks(out.*E::pointer, c);
                    }
                }(),
                ...);
        },
        T::members());
    if constexpr (CrossMemberCheck<T>) T::checkMembers(out, c);
}

// Reads every table member from a view opened with keysOf<T>(), in the table's reading order.
template <TableRecord T>
void readMembers(const Keyed& c, T& out) {
    static_assert(tableWellFormed<T>(), "a name appears twice in the table, or its reading order names a member it lacks");
    if constexpr (hasReadingOrder<T>()) {
        static constexpr auto plan = readingPlan<T>();
        for (std::size_t index : plan) readOne<false, 0>(c, out, index);
    } else {
        readTableOrder<false, 0>(c, out);
    }
}

// Reads the one table member of that wire name (for hand-written reading orders); any key set. A name
// written in the call is checked against the table when the program is built.
template <TableRecord T>
void readMember(const Keyed& c, T& out, std::type_identity_t<MemberName<T>> name) {
    readOne<true, 0>(c, out, keyIndex<T>(name.name));
}

// The same with a name known only at run time: a name outside the table is a programming error.
template <TableRecord T, class S>
    requires std::same_as<S, std::string_view>
void readMember(const Keyed& c, T& out, const S& name) {
    const std::size_t index = keyIndex<T>(name);
    if (index == kKeysOf<T>.size()) throw std::logic_error("readMember: no member " + std::string(name) + " in the table");
    readOne<true, 0>(c, out, index);
}

template <TableRecord T>
constexpr bool soleInlinedUnion() {
    if constexpr (kEntryCount<T> == 1) {
        using E = std::tuple_element_t<0, MembersOf<T>>;
        if constexpr (IsInlined<E>::value) return TableUnion<typename E::Stored>;
    }
    return false;
}

template <TableRecord T>
T decodeRecord(Value v, const Path& path) {
    T out{};
    if constexpr (soleInlinedUnion<T>()) {
        // The record is its union: the union reads the whole object.
        using E = std::tuple_element_t<0, MembersOf<T>>;
        out.*E::pointer = decodeValue<typename E::Stored>(v, path);
    } else {
        Keyed c = isLenient<T>() ? Keyed::open(v, path, keysOf<T>()) : Keyed::strict(v, path, keysOf<T>());
        readMembers(c, out);
        runMemberChecks(out, c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Writing and comparing table records

template <TableRecord T>
void writeMembers(const T& in, Writer& w);

template <class T, auto Ptr, class Rule>
void writeEntry(const T& in, Writer& w, const Field<Ptr, Rule>& f) {
    const auto& stored = in.*Ptr;
    if constexpr (IsOptional<typename Field<Ptr, Rule>::Stored>::value) {
        if (!stored) {
            if (f.presence == Presence::nullable) {
                w.key(f.name);
                w.null();
            }
            return;
        }
        w.key(f.name);
        encodeValue(*stored, w);
    } else {
        w.key(f.name);
        encodeValue(stored, w);
    }
}

template <class T>
void writeEntry(const T&, Writer& w, const LiteralText& lit) {
    w.key(lit.name);
    w.string(lit.value);
}

template <class T>
void writeEntry(const T&, Writer& w, const LiteralBool& lit) {
    w.key(lit.name);
    w.boolean(lit.value);
}

template <class T, class E>
void writeEntry(const T&, Writer& w, const LiteralEnum<E>& lit) {
    w.key(lit.name);
    w.string(rawText(lit.value));
}

template <class T, std::size_t N>
void writeEntry(const T&, Writer&, const ReadingOrder<N>&) {}

// The members of a record or of a union's alternative, without the braces.
template <class S>
void writeInline(const S& value, Writer& w) {
    if constexpr (TableUnion<S>) {
        std::visit([&](const auto& alt) { writeInline(alt, w); }, value.value);
    } else {
        static_assert(TableRecord<S>, "an inlined member is a table record or a union of them");
        writeMembers(value, w);
    }
}

template <class T, auto Ptr>
void writeEntry(const T& in, Writer& w, const Inlined<Ptr>&) {
    writeInline(in.*Ptr, w);
}

template <TableRecord T>
void writeMembers(const T& in, Writer& w) {
    std::apply([&](const auto&... e) { (writeEntry(in, w, e), ...); }, T::members());
}

template <class T, auto Ptr, class Rule>
bool entryEqual(const T& a, const T& b, const Field<Ptr, Rule>&) {
    return equalValue(a.*Ptr, b.*Ptr);
}
template <class T, auto Ptr>
bool entryEqual(const T& a, const T& b, const Inlined<Ptr>&) {
    return equalValue(a.*Ptr, b.*Ptr);
}
template <class T, class L>
bool entryEqual(const T&, const T&, const L&) {
    return true;
}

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

template <class Variant, std::size_t I = 0>
Variant decodeAlternative(std::size_t index, Value v, const Path& path) {
    if constexpr (I + 1 < std::variant_size_v<Variant>) {
        if (index == I) return Variant(std::in_place_index<I>, decodeValue<std::variant_alternative_t<I, Variant>>(v, path));
        return decodeAlternative<Variant, I + 1>(index, v, path);
    } else {
        return Variant(std::in_place_index<I>, decodeValue<std::variant_alternative_t<I, Variant>>(v, path));
    }
}

[[noreturn]] void failUnknownTag(const Keyed& c, const UnionInfo& info, std::string_view tag);

template <TableUnion T>
T decodeUnion(Value v, const Path& path) {
    using Variant = decltype(T::value);
    static constexpr UnionInfo info = T::unionInfo();
    static constexpr std::array<std::string_view, 1> discriminatorKeys{info.discriminator};
    Keyed c = Keyed::open(v, path, discriminatorKeys);
    std::size_t chosen = 0;
    if constexpr (info.choice == Choice::presence) {
        static_assert(presenceWellFormed<T>(), "a presence union has two alternatives, exactly one declaring the member");
        constexpr bool firstDeclares = declares<std::variant_alternative_t<0, Variant>>(info.discriminator);
        chosen = c.contains(info.discriminator) == firstDeclares ? 0 : 1;
    } else {
        static_assert(tagsWellFormed<T>(),
                      "every alternative carries its own tag of one kind; a boolean union has both values; an "
                      "enumeration tag covers every case unless the union has an unknown text");
        static constexpr auto tags = tagsOf<Variant>(info.discriminator);
        Value tagValue = c.require(info.discriminator);
        Path at(path, info.discriminator);
        chosen = tags.size();
        if constexpr (tags[0].kind == TagKind::boolean) {
            const bool tag = readBool(tagValue, at);
            for (std::size_t i = 0; i < tags.size(); ++i) {
                if (tags[i].flag == tag) chosen = i;
            }
        } else {
            std::string_view tag;
            if constexpr (tags[0].kind == TagKind::enumeration) {
                tag = rawText(decodeValue<typename TagEnumOf<T>::type>(tagValue, at));
            } else {
                if (tagValue.type() != Type::string) failTypeMismatch(at, "String", tagValue);
                tag = tagValue.getString();
            }
            for (std::size_t i = 0; i < tags.size() && chosen == tags.size(); ++i) {
                if (tags[i].text == tag) chosen = i;
            }
            if (chosen == tags.size()) failUnknownTag(c, info, tag);
        }
    }
    T out{};
    out.value = decodeAlternative<Variant>(chosen, v, path);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Generic decode / encode / equality

template <class T>
constexpr std::string_view typeName() {
    if constexpr (std::is_same_v<T, std::string>) return "String";
    else if constexpr (std::is_same_v<T, std::int64_t>) return "Int";
    else if constexpr (std::is_same_v<T, double>) return "Double";
    else if constexpr (std::is_same_v<T, bool>) return "Bool";
    else if constexpr (IsVector<T>::value) return "Array";
    else return "Dictionary";
}

template <class T>
T decodeValue(Value v, const Path& path) {
    if constexpr (CustomDecode<T>) {
        return T::decodeJson(v, path);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return readString(v, path);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return readInt(v, path);
    } else if constexpr (std::is_same_v<T, double>) {
        return readDouble(v, path);
    } else if constexpr (std::is_same_v<T, bool>) {
        return readBool(v, path);
    } else if constexpr (RawEnum<T>) {
        if constexpr (requires { { RawValues<T>::decodeJson(v, path) } -> std::same_as<T>; }) {
            // An enumeration that reads more than its raw values (retired names, texts of its own).
            return RawValues<T>::decodeJson(v, path);
        } else {
            if (v.type() != Type::string) failTypeMismatch(path, "String", v);
            const std::string_view raw = v.getString();
            if (auto e = fromRawValue<T>(raw)) return *e;
            fail(ErrorKind::dataCorrupted, path,
                 "Cannot initialize " + std::string(enumName<T>()) + " from invalid String value " + std::string(raw));
        }
    } else if constexpr (IsVector<T>::value) {
        expectArray(v, path);
        T out;
        out.reserve(v.count());
        std::int64_t i = 0;
        for (Value e : v.elements()) {
            Path at(path, i++);
            out.push_back(decodeValue<typename T::value_type>(e, at));
        }
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        expectObject(v, path);
        T out;
        for (const Member m : v.members()) {
            Path at(path, m.key);
            out.insert_or_assign(std::string(m.key), decodeValue<typename T::mapped_type>(m.value, at));
        }
        return out;
    } else if constexpr (TableUnion<T>) {
        return decodeUnion<T>(v, path);
    } else if constexpr (TableRecord<T>) {
        return decodeRecord<T>(v, path);
    } else {
        static_assert(sizeof(T) == 0, "no decoder for this type");
    }
}

template <class T>
void encodeValue(const T& value, Writer& w) {
    if constexpr (CustomEncode<T>) {
        value.encodeJson(w);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.string(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        w.int64(value);
    } else if constexpr (std::is_same_v<T, double>) {
        w.number(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (RawEnum<T>) {
        w.string(rawValue(value));
    } else if constexpr (IsOptional<T>::value) {
        if (value) encodeValue(*value, w);
        else w.null();
    } else if constexpr (IsVector<T>::value) {
        w.beginArray();
        for (const auto& e : value) encodeValue(e, w);
        w.endArray();
    } else if constexpr (IsStringMap<T>::value) {
        w.beginObject();
        for (const auto& [k, e] : value) {
            w.key(k);
            encodeValue(e, w);
        }
        w.endObject();
    } else if constexpr (TableUnion<T>) {
        std::visit([&](const auto& alt) { encodeValue(alt, w); }, value.value);
    } else if constexpr (TableRecord<T>) {
        w.beginObject();
        writeMembers(value, w);
        w.endObject();
    } else {
        static_assert(sizeof(T) == 0, "no encoder for this type");
    }
}

template <class T>
bool equalValue(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string>) {
        return equalText(a, b);
    } else if constexpr (IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) return false;
        return !a || equalValue(*a, *b);
    } else if constexpr (IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!equalValue(a[i], b[i])) return false;
        }
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib) {
            if (!equalText(ia->first, ib->first) || !equalValue(ia->second, ib->second)) return false;
        }
        return true;
    } else if constexpr (IsVariant<T>::value) {
        if (a.index() != b.index()) return false;
        return std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                return equalValue(x, std::get<X>(b));
            },
            a);
    } else if constexpr (TableUnion<T>) {
        return equalValue(a.value, b.value);
    } else if constexpr (TableRecord<T>) {
        return std::apply([&](const auto&... e) { return (entryEqual(a, b, e) && ...); }, T::members());
    } else {
        return a == b;
    }
}

// ---------------------------------------------------------------------------------------------------
// Whole documents

// A parser from a per-thread pool (reentrant: a decode inside a decode takes another one).
class PooledParser {
public:
    PooledParser();
    ~PooledParser();
    PooledParser(const PooledParser&) = delete;
    PooledParser& operator=(const PooledParser&) = delete;
    Parser& operator*() { return *parser_; }
    Parser* operator->() { return parser_; }

private:
    Parser* parser_;
};

template <class T>
T decode(std::string_view json) {
    PooledParser parser;
    Value root = parser->parse(json);
    Path path;
    return decodeValue<T>(root, path);
}

template <class T>
std::string encode(const T& value, WriterOptions options = {}) {
    Writer w(options);
    encodeValue(value, w);
    return w.take();
}

}  // namespace qel::json

namespace qel {

// Equality of records and unions derives from their tables (texts by canonical equivalence).
template <class T>
    requires(json::TableRecord<T> || json::TableUnion<T>)
bool operator==(const T& a, const T& b) {
    return json::equalValue(a, b);
}

}  // namespace qel
