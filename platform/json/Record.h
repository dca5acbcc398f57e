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
// Table entries: `field<&T::m>(name, rule)` (required, or optional when the field is std::optional),
// `nullable<&T::m>(name, rule)` (must be present, null allowed), `optionalOrNull<&T::m>(...)` (absent or
// null both give none), `literal(name, "text")`, `literal(name, true)`. `.checked(fn)` adds a check that
// runs right after the member is read. The order of the table is the order of reading and writing;
// the names in it are the record's key set.
//
// Unions are structs holding `std::variant<...> value` with `static constexpr UnionInfo unionInfo()`;
// each alternative declares the discriminating member as a literal, which is how the union chooses.
//
// Hooks for what a table cannot say: `static T decodeJson(Value, const Path&)` (a hand-written decode;
// it can still use readMembers/readMember), `void encodeJson(Writer&) const`, and
// `static void checkMembers(const T&, const Keyed&)` (cross-member rules after the table is read).
// An enumeration with raw values may put `static E decodeJson(Value, const Path&)` in its RawValues<E>
// to read more than its raw values (retired names); it is still written as its raw value.
//
// Records and unions get operator== from their table; they live in namespace qel.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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

struct NoRule {};
struct Text {
    std::int64_t min = 0;
    std::int64_t max = kMaxInt;
    std::string_view pattern{};  // empty: no pattern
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

}  // namespace decl

struct UnionInfo {
    std::string_view name;           // the record's own short name, for "Unknown <name> <member>."
    std::string_view discriminator;  // the discriminating member
};

// ---------------------------------------------------------------------------------------------------
// Kinds of types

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
T decodeValue(Value v, const Path& path);
template <class T>
void encodeValue(const T& value, Writer& w);
template <class T>
bool equalValue(const T& a, const T& b);

bool equalText(std::string_view a, std::string_view b);  // canonical equivalence
bool dateTimeParses(std::string_view text);
bool keyMatches(std::string_view pattern, std::string_view key);

// The key set of a table: every entry's wire name, in table order.
template <class Tuple, std::size_t... I>
constexpr auto keyNames(const Tuple& t, std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::get<I>(t).name...};
}

template <TableRecord T>
inline constexpr auto kKeysOf =
    keyNames(T::members(), std::make_index_sequence<std::tuple_size_v<decltype(T::members())>>{});

template <TableRecord T>
constexpr KeySet keysOf() {
    return KeySet(kKeysOf<T>);
}

// ---------------------------------------------------------------------------------------------------
// Reading one member

template <class V, class Rule>
V decodeRuled(const Keyed& c, std::string_view key, Value v, const Rule& rule) {
    using namespace decl;
    Path at(c.path(), key);
    if constexpr (std::is_same_v<Rule, NoRule>) {
        return decodeValue<V>(v, at);
    } else if constexpr (std::is_same_v<Rule, Text>) {
        static_assert(std::is_same_v<V, std::string>, "a text rule applies to a string member");
        std::string s = readString(v, at);
        std::optional<std::string_view> pattern;
        if (!rule.pattern.empty()) pattern = rule.pattern;
        if (auto broken = textRuleFailure(s, rule.min, rule.max, pattern)) throw c.invalid(key, *broken);
        return s;
    } else if constexpr (std::is_same_v<Rule, Int>) {
        static_assert(std::is_same_v<V, std::int64_t>, "an integer rule applies to an int64 member");
        const std::int64_t n = readInt(v, at);
        if (n < rule.min || n > rule.max) throw c.invalid(key, intRangeRule(rule.min, rule.max));
        return n;
    } else if constexpr (std::is_same_v<Rule, Number>) {
        static_assert(std::is_same_v<V, double>, "a number rule applies to a double member");
        const double d = readDouble(v, at);
        if (!(rule.min <= d && d <= rule.max)) throw c.invalid(key, numberRangeRule(rule.min, rule.max));
        return d;
    } else if constexpr (std::is_same_v<Rule, DateTime>) {
        static_assert(std::is_same_v<V, std::string>, "a date-time rule applies to a string member");
        std::string s = readString(v, at);
        if (auto broken = textRuleFailure(s, 0, rule.maxLength, std::nullopt)) throw c.invalid(key, *broken);
        if (!dateTimeParses(s)) throw c.invalid(key, kDateTimeRule);
        return s;
    } else if constexpr (std::is_same_v<Rule, Items>) {
        static_assert(IsVector<V>::value, "an items rule applies to an array member");
        V items = decodeValue<V>(v, at);
        const auto count = static_cast<std::int64_t>(items.size());
        if (count < rule.min || count > rule.max) throw c.invalid(key, itemsRule(rule.min, rule.max));
        if (rule.unique) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                for (std::size_t j = i + 1; j < items.size(); ++j) {
                    if (equalValue(items[i], items[j])) throw c.invalid(key, kUniqueRule);
                }
            }
        }
        return items;
    } else if constexpr (std::is_same_v<Rule, Keys>) {
        static_assert(IsStringMap<V>::value, "a key rule applies to a dictionary member");
        V map = decodeValue<V>(v, at);
        for (const auto& entry : map) {
            if (!keyMatches(rule.pattern, entry.first)) {
                throw c.invalid(key, "has the key " + entry.first + ", which must match " + std::string(rule.pattern));
            }
        }
        return map;
    } else {
        static_assert(sizeof(Rule) == 0, "unknown rule");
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

// Reads every table member in order from a view opened with keysOf<T>().
template <TableRecord T>
void readMembers(const Keyed& c, T& out) {
    static constexpr auto entries = T::members();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (readEntry(c, c.findSlot(I), out, std::get<I>(entries)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(entries)>>{});
}

// Reads the one table member of that wire name (for hand-written reading orders); any key set.
template <TableRecord T>
void readMember(const Keyed& c, T& out, std::string_view name) {
    static constexpr auto entries = T::members();
    bool found = false;
    std::apply(
        [&](const auto&... e) {
            ((!found && e.name == name ? (readEntry(c, c.find(name), out, e), found = true) : false), ...);
        },
        entries);
}

// A lenient record (`static constexpr bool lenient = true;`) ignores members it does not declare.
template <class T>
concept LenientRecord = requires { requires T::lenient; };

template <TableRecord T>
T decodeRecord(Value v, const Path& path) {
    Keyed c = LenientRecord<T> ? Keyed::open(v, path, keysOf<T>()) : Keyed::strict(v, path, keysOf<T>());
    T out{};
    readMembers(c, out);
    if constexpr (CrossMemberCheck<T>) T::checkMembers(out, c);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Writing and comparing table records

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

template <TableRecord T>
void writeMembers(const T& in, Writer& w) {
    std::apply([&](const auto&... e) { (writeEntry(in, w, e), ...); }, T::members());
}

template <class T, auto Ptr, class Rule>
bool entryEqual(const T& a, const T& b, const Field<Ptr, Rule>&) {
    return equalValue(a.*Ptr, b.*Ptr);
}
template <class T, class L>
bool entryEqual(const T&, const T&, const L&) {
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Unions

template <class Alt>
constexpr std::optional<std::string_view> textTagOf(std::string_view discriminator) {
    std::optional<std::string_view> tag;
    std::apply(
        [&](const auto&... e) {
            (
                [&] {
                    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, LiteralText>) {
                        if (e.name == discriminator) tag = e.value;
                    }
                }(),
                ...);
        },
        Alt::members());
    return tag;
}

template <class Alt>
constexpr std::optional<bool> boolTagOf(std::string_view discriminator) {
    std::optional<bool> tag;
    std::apply(
        [&](const auto&... e) {
            (
                [&] {
                    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, LiteralBool>) {
                        if (e.name == discriminator) tag = e.value;
                    }
                }(),
                ...);
        },
        Alt::members());
    return tag;
}

template <class Variant, std::size_t I = 0>
Variant decodeAlternative(std::size_t index, Value v, const Path& path) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index == I) return Variant(std::in_place_index<I>, decodeValue<std::variant_alternative_t<I, Variant>>(v, path));
        return decodeAlternative<Variant, I + 1>(index, v, path);
    } else {
        throw std::logic_error("union alternative out of range");
    }
}

template <TableUnion T>
T decodeUnion(Value v, const Path& path) {
    using Variant = decltype(T::value);
    static constexpr UnionInfo info = T::unionInfo();
    static constexpr std::array<std::string_view, 1> discriminatorKeys{info.discriminator};
    constexpr bool textual = textTagOf<std::variant_alternative_t<0, Variant>>(info.discriminator).has_value();
    Keyed c = Keyed::open(v, path, discriminatorKeys);
    Value tagValue = c.require(info.discriminator);
    Path at(path, info.discriminator);
    std::size_t chosen = std::variant_size_v<Variant>;
    if constexpr (textual) {
        if (tagValue.type() != Type::string) failTypeMismatch(at, "String", tagValue);
        const std::string_view tag = tagValue.getString();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((chosen == std::variant_size_v<Variant> &&
                      *textTagOf<std::variant_alternative_t<I, Variant>>(info.discriminator) == tag
                  ? (chosen = I, 0)
                  : 0),
             ...);
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
        if (chosen == std::variant_size_v<Variant>) {
            throw c.corrupted(info.discriminator, "Unknown " + std::string(info.name) + " " +
                                                       std::string(info.discriminator) + ".");
        }
    } else {
        const bool tag = readBool(tagValue, at);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((chosen == std::variant_size_v<Variant> &&
                      *boolTagOf<std::variant_alternative_t<I, Variant>>(info.discriminator) == tag
                  ? (chosen = I, 0)
                  : 0),
             ...);
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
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
