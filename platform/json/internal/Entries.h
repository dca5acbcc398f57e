#pragma once
// The entries of a record's table and the traits the codec uses to look at member types. Internal:
// authors write entries through the functions of platform/json/Record.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/json/Rules.h"

namespace qel::json {

// flag: a bool read as false when absent or null, written only when true.
// defaulted: absent or null keeps the member's value in a fresh record; always written.
// absentDefault: absent keeps the member's value in a fresh record, null is read by the rule; always written.
// clearable: an optional of an optional; absent is none, null is a present none (cleared).
// tolerant: an optional that reads as none when absent, null or unreadable.
enum class Presence : std::uint8_t {
    required,
    optional,
    nullable,
    optionalOrNull,
    flag,
    defaulted,
    absentDefault,
    clearable,
    tolerant
};

// A member read (and written) only while another member of the record holds a value; otherwise it keeps
// its default. `NoCondition` is every other member.
struct NoCondition {};
template <auto Other, auto Value>
struct ReadWhen {
    static constexpr auto other = Other;
    template <class Owner>
    static constexpr bool holds(const Owner& o) {
        return o.*Other == Value;
    }
};
template <class W>
struct IsReadWhen : std::false_type {};
template <auto O, auto V>
struct IsReadWhen<ReadWhen<O, V>> : std::true_type {};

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
struct IsClamp : std::false_type {};
template <class N>
struct IsClamp<decl::Clamp<N>> : std::true_type {};

template <class T>
struct Unwrap {
    using type = T;
};
template <class T>
struct Unwrap<std::optional<T>> {
    using type = T;
};

template <auto Ptr, class Rule, class When = NoCondition>
struct Field {
    using Owner = typename MemberPointer<decltype(Ptr)>::Owner;
    using Stored = typename MemberPointer<decltype(Ptr)>::Type;
    using Value = typename Unwrap<Stored>::type;
    using Check = std::optional<Failure> (*)(const Value&);
    using Condition = When;
    static constexpr auto pointer = Ptr;

    std::string_view name;
    Rule rule;
    Presence presence;
    Check check = nullptr;
    bool writeNull = false;  // an optional written as null when none

    constexpr Field checked(Check fn) const {
        Field f = *this;
        f.check = fn;
        return f;
    }
    // An optional member that is none is written as null instead of being left out.
    constexpr Field writesNull() const {
        static_assert(IsOptional<Stored>::value && !IsOptional<Value>::value, "only a plain optional is written as null");
        Field f = *this;
        f.writeNull = true;
        return f;
    }
    // Read only when the member `Other` (declared earlier in the table) equals `Value`.
    template <auto Other, auto Value>
    constexpr Field<Ptr, Rule, ReadWhen<Other, Value>> readWhen() const {
        static_assert(std::is_same_v<When, NoCondition>, "a member has one condition");
        static_assert(std::is_same_v<typename MemberPointer<decltype(Other)>::Owner, Owner>,
                      "the condition is a member of the same record");
        return {name, rule, presence, check, writeNull};
    }
};
template <class E>
struct IsField : std::false_type {};
template <auto Ptr, class Rule, class When>
struct IsField<Field<Ptr, Rule, When>> : std::true_type {};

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

// A member record (or union) whose members stand in the parent's object.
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

template <RawEnum E>
constexpr std::string_view rawText(E e) {
    return RawValues<E>::entries[static_cast<std::size_t>(e)].text;
}

}  // namespace qel::json
