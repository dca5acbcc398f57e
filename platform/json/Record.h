#pragma once
// Records: a record is a struct whose members are declared once, in a constant table next to it.
// Strict decoding, encoding and equality derive from the table; this header is what a record's author
// needs, and promises:
// - The table's names (inlined records' names included) are the record's key set: decoding refuses any
//   other member ("Unexpected member <name>.") unless the record is lenient, reads the members in table
//   order (or the table's reading order), and encoding writes them in table order.
// - Mistakes in a table stop the build: a name twice, a reading order or a readMember name the table
//   lacks, a union alternative without its tag, a tag twice, a boolean union without both values, a
//   flag that is not a bool, a condition on a member read later, a defaulted member that is optional,
//   a clearable one that is not an optional of an optional, a clamp on anything but a number.
// - Decoding fails only with DecodingError (platform/json/DecodingError.h); encoding only with
//   EncodingError (a number JSON cannot hold).
//
//   struct FileRef {
//       std::string id;
//       std::int64_t size = 0;
//       static constexpr auto members() {
//           using namespace qel::json::decl;
//           return table(field<&FileRef::id>("id", Text{1, 128, "^[a-zA-Z0-9_-]+$"}),
//                        field<&FileRef::size>("size", Int{0, kMaxInt}));
//       }
//   };
//   extern template struct json::Codec<FileRef>;   // in the header, after the struct
//   template struct json::Codec<FileRef>;          // in FileRef.cpp: the codec is built there, once
// A record without those two lines still works; its codec is then built in every file that uses it.
//
// Table entries:
//   field<&T::m>(name, rule)           required, or optional when the field is std::optional
//   nullable<&T::m>(name, rule)        must be present, null allowed
//   optionalOrNull<&T::m>(name, rule)  absent or null both give none
//   flag<&T::m>(name)                  a bool: absent or null read as false; written only when true
//   defaulted<&T::m>(name, rule)       absent or null keep the member's initializer; always written
//   defaultedWhenAbsent<&T::m>(name, rule)  absent keeps the member's initializer, null is read by the
//                                      rule (so refused unless the rule takes it); always written
//   clearable<&T::m>(name, rule)       optional<optional<V>>: absent none, null cleared, else set;
//                                      written back the same way (left out, null, value)
//   tolerant<&T::m>(name, rule)        optional; absent, null or unreadable all read as none
//   literal(name, "text"), literal(name, true), literal(name, Enum::value)
//   inlined<&T::m>()                   a record (or union) whose members stand in this object; its
//                                      names join this record's key set
//   readingOrder("b", "a")             these members are read first, in this order; the rest follow
//                                      in table order (writing keeps table order)
// `.writesNull()` on an optional member writes null when it is none (it is left out otherwise).
// `.checked(fn)` adds a check that runs right after the member is read (fn returns a json::Failure).
// `.readWhen<&T::other, value>()` reads (and writes) the member only while `other`, which must come
// earlier in the reading order, equals `value`; otherwise the member keeps its default, and a member of
// that name in the input is ignored.
//
// Rules (platform/json/Rules.h): Text{min, max, pattern, unit} (unit: Unit::scalars by default, utf16,
// graphemes, bytes), Int{min, max}, Number{min, max}, DateTime{maxLength}, Items{min, max, unique},
// Keys{pattern}, Each{rule, Items{...}, "own message"} (a rule for every item), Clamp{min, max,
// nonFinite} (a double or int64 member held into the bounds instead of refused; a non-finite double
// reads as nonFinite, by default min; the clamped value is what is stored and written).
//
// `static constexpr bool lenient = true;` in the record: members outside the table are ignored.
//
// Unions are structs holding `std::variant<...> value` with `static constexpr UnionInfo unionInfo()`:
//   {name, discriminator}                 each alternative declares the discriminator as a literal
//                                         (text, bool or enumeration case) and is chosen by it; an
//                                         unknown text fails with "Unknown <name> <member>." at the
//                                         member, an unknown case as the enumeration fails
//   UnionInfo{...}.unknown("Unknown mode {tag}.")  an unknown tag fails with this text at the object
//   UnionInfo{...}.unknownAtMember("No {tag}.")    the same text, at the discriminator instead
//   UnionInfo{...}.readingOrder("method", "type")  a union whose alternatives are unions chosen by
//                                         members of their own: the object is first checked against
//                                         every alternative's names, then these discriminators (its own
//                                         and its alternatives') are read in this order, each as its
//                                         union reads it, before any alternative is chosen; so the
//                                         first listed fails first, and an unknown outer tag fails
//                                         whatever the inner one holds
//   UnionInfo{...}.byPresence()           two alternatives; the one declaring the discriminator is
//                                         chosen when that member is present (null included)
//   UnionInfo{name}.byMember()            each alternative is a record whose first member is its own;
//                                         the first alternative whose member is present is chosen (its
//                                         strict reading refuses the others' members); none present
//                                         fails with "Unknown <name>." at the object
// An alternative's tag may come from its inlined records or, for an alternative that is a union, from
// all of its alternatives agreeing. An enumeration tag covers every case unless the union has its own
// unknown text.
//
// Hooks for what a table cannot say: `static T decodeJson(Value, const Path&)` (a hand-written decode;
// it can still use readMembers/readMember), `void encodeJson(Writer&) const`, and
// `static void checkMembers(const T&, const Keyed&)` (cross-member rules after the table is read).
// An enumeration with raw values may put `static E decodeJson(Value, const Path&)` in its RawValues<E>
// to read more than its raw values (retired names); it is still written as its raw value.
//
// Records and unions get operator== from their table (texts by canonical equivalence); they live in
// namespace qel.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/enums/RawValues.h"
#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"
#include "platform/json/Keyed.h"
#include "platform/json/Rules.h"
#include "platform/json/Writer.h"
#include "platform/json/internal/Entries.h"

namespace qel::json {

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

// A bool that reads as false when absent or null and is written only when true.
template <auto Ptr>
constexpr auto flag(std::string_view name) {
    static_assert(std::is_same_v<typename MemberPointer<decltype(Ptr)>::Type, bool>, "a flag is a bool member");
    return Field<Ptr, NoRule>{name, {}, Presence::flag};
}

// Absent or null: the member keeps the value it has in a freshly made record (its initializer is the
// stated default). Always written.
template <auto Ptr, class Rule = NoRule>
constexpr auto defaulted(std::string_view name, Rule rule = {}) {
    static_assert(!IsOptional<typename MemberPointer<decltype(Ptr)>::Type>::value,
                  "a defaulted member is not optional: its default stands for absent");
    return Field<Ptr, Rule>{name, rule, Presence::defaulted};
}

// Absent: the member keeps its initializer. Null is no different from any other value: the rule reads it.
// Always written.
template <auto Ptr, class Rule = NoRule>
constexpr auto defaultedWhenAbsent(std::string_view name, Rule rule = {}) {
    static_assert(!IsOptional<typename MemberPointer<decltype(Ptr)>::Type>::value,
                  "a member defaulted when absent is not optional: its default stands for absent");
    return Field<Ptr, Rule>{name, rule, Presence::absentDefault};
}

// An optional of an optional, for an edit that can leave a value alone, clear it or set it: absent is
// none, null is a present none, anything else is read by the rule. Written back the same three ways.
template <auto Ptr, class Rule = NoRule>
constexpr auto clearable(std::string_view name, Rule rule = {}) {
    using Stored = typename MemberPointer<decltype(Ptr)>::Type;
    static_assert(IsOptional<Stored>::value && IsOptional<typename Unwrap<Stored>::type>::value,
                  "a clearable member is an optional of an optional");
    return Field<Ptr, Rule>{name, rule, Presence::clearable};
}

// An optional member that reads as none when absent, null, or not readable (wrong kind, broken rule):
// for a peer's extra that must not cost the whole record.
template <auto Ptr, class Rule = NoRule>
constexpr auto tolerant(std::string_view name, Rule rule = {}) {
    static_assert(IsOptional<typename MemberPointer<decltype(Ptr)>::Type>::value, "a tolerant member is a std::optional");
    return Field<Ptr, Rule>{name, rule, Presence::tolerant};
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
    member,    // the first alternative whose own (first) member is present
};

struct UnionInfo {
    static constexpr std::size_t kMaxOrder = 4;

    std::string_view name;           // the record's own short name, for "Unknown <name> <member>."
    std::string_view discriminator;  // the discriminating member
    // Empty: an unknown tag fails at the discriminator with "Unknown <name> <member>.". Otherwise the
    // whole text, at the union's object (or at the discriminator, `unknownAtDiscriminator`); "{tag}"
    // stands for the tag read.
    std::string_view unknownText{};
    bool unknownAtDiscriminator = false;
    Choice choice = Choice::tag;
    // The discriminators read before choosing, in order (none: only this union's own, when choosing).
    std::array<std::string_view, kMaxOrder> order{};
    std::size_t orderCount = 0;

    constexpr UnionInfo unknown(std::string_view pattern) const {
        UnionInfo u = *this;
        u.unknownText = pattern;
        return u;
    }
    constexpr UnionInfo unknownAtMember(std::string_view pattern) const {
        UnionInfo u = unknown(pattern);
        u.unknownAtDiscriminator = true;
        return u;
    }
    template <class... Names>
    constexpr UnionInfo readingOrder(Names... names) const {
        static_assert(sizeof...(Names) >= 1 && sizeof...(Names) <= kMaxOrder, "one to four discriminators");
        UnionInfo u = *this;
        u.order = {std::string_view(names)...};
        u.orderCount = sizeof...(Names);
        return u;
    }
    constexpr UnionInfo byPresence() const {
        UnionInfo u = *this;
        u.choice = Choice::presence;
        return u;
    }
    constexpr UnionInfo byMember() const {
        UnionInfo u = *this;
        u.choice = Choice::member;
        return u;
    }
};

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

// Records whose table can be read (a union inlined beside other members is written only).
template <class T>
constexpr bool readable();

// The codec of one record or union, built once where `template struct json::Codec<T>;` stands.
template <class T>
struct Codec {
    static T decode(Value v, const Path& path)
        requires(readable<T>());
    static void encode(const T& value, Writer& w);
    static bool equal(const T& a, const T& b);
};

// Any value the codecs handle: scalars, enumerations, arrays, dictionaries, optionals, records, unions.
template <class T>
T decodeValue(Value v, const Path& path);
template <class T>
void encodeValue(const T& value, Writer& w);
template <class T>
bool equalValue(const T& a, const T& b);

// For hand-written decoders: the key set of a table, every member read in order from a view opened
// with it, and one member by name (a name written in the call is checked against the table when built;
// one known only at run time throws std::logic_error when the table lacks it).
template <class T>
constexpr KeySet keysOf();
template <class T>
void readMembers(const Keyed& c, T& out);
template <class T>
struct MemberName;
template <class T>
    requires TableRecord<T>
void readMember(const Keyed& c, T& out, std::type_identity_t<MemberName<T>> name);
template <class T, class S>
    requires(TableRecord<T> && std::same_as<S, std::string_view>)
void readMember(const Keyed& c, T& out, const S& name);
// The members of a record (or of a union's alternative) without the braces.
template <class T>
void writeMembers(const T& in, Writer& w);

// A parser from the process's pool of parsers (reentrant: a decode inside a decode takes another one).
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

template <class T>
    requires(json::TableRecord<T> || json::TableUnion<T>)
bool operator==(const T& a, const T& b) {
    return json::Codec<T>::equal(a, b);
}

}  // namespace qel

// The codec's definitions, for records built where they are used and for their own source files.
#include "platform/json/Codec.h"
