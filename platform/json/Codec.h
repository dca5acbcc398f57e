/*
 * Walks the tuple that T::members() returns to decode, encode and compare records, and picks a
 * union's alternative before decoding it. decodeValue, encodeValue and equalValue dispatch on the
 * C++ type and go through Codec<T> for records and unions, whose members come back to the same
 * three functions. Reading opens a Keyed view of the object, reads each entry with its rule and
 * its own check, and runs the cross-member checks last, on the filled record. Rule helpers return
 * the text of a broken rule, which the reading code throws as an error with the member's name.
 * Writing applies none of these rules.
 */
#pragma once
// The record codec's definitions: reading, writing and comparing through a table, and choosing a union's
// alternative. Included by platform/json/Record.h; a record's own source file builds its codec once
// with `template struct json::Codec<Record>;`.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/Record.h"
#include "platform/json/internal/Table.h"

namespace qel::json {

bool equalText(std::string_view a, std::string_view b);  // canonical equivalence

// ---------------------------------------------------------------------------------------------------
// Rules: the checks live in Rules.cpp; here only what needs the item type.

template <class Rule>
constexpr const decl::Items& itemsOf(const Rule& rule) {
    // An Each carries the array's bounds in `items` next to the rule for its elements, while a
    // plain Items is the bounds itself.
    if constexpr (IsEach<Rule>::value) {
        return rule.items;
    } else {
        return rule;
    }
}

// An array of `count` items (`items` holds those kept) against its bounds, then its uniqueness.
template <class V>
std::optional<std::string> brokenItems(std::size_t count, const V& items, const decl::Items& rule) {
    // Tested with `count` and not items.size(), because decodeItems drops what lies past the
    // maximum: 1000 items against a maximum of 3 arrive here as count 1000 with 3 kept. Returning
    // early also spares an oversized array the pairwise comparison below.
    if (auto broken = brokenCount(count, rule)) return broken;
    if (rule.unique) {
        // Compares each pair once, so the cost grows with the square of the length. equalValue
        // decides what a duplicate is, so two strings that are canonically equivalent count as
        // one.
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                if (equalValue(items[i], items[j])) return std::string(kUniqueRule);
            }
        }
    }
    return std::nullopt;
}

// Selects the check from the rule's type at compile time and returns the broken rule's text, or
// none when the value passes. The static_asserts tie each rule to the member type it can test, so
// a table that pairs them wrongly does not build.
template <class V, class Rule>
std::optional<std::string> valueRuleFailure(const V& value, const Rule& rule) {
    using namespace decl;
    if constexpr (std::is_same_v<Rule, NoRule>) {
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, Text> || std::is_same_v<Rule, DateTime>) {
        static_assert(std::is_same_v<V, std::string>, "a text rule applies to a string member");
        return brokenRule(std::string_view(value), rule);
    } else if constexpr (std::is_same_v<Rule, Int>) {
        static_assert(std::is_same_v<V, std::int64_t>, "an integer rule applies to an int64 member");
        return brokenRule(value, rule);
    } else if constexpr (std::is_same_v<Rule, Number>) {
        static_assert(std::is_same_v<V, double>, "a number rule applies to a double member");
        return brokenRule(value, rule);
    } else if constexpr (std::is_same_v<Rule, Items> || IsEach<Rule>::value) {
        static_assert(IsVector<V>::value, "an items rule applies to an array member");
        return brokenItems(value.size(), value, itemsOf(rule));
    } else if constexpr (IsClamp<Rule>::value) {
        // The condition depends on Rule, so it fails only when this branch is instantiated and not
        // whenever the header is included.
        static_assert(sizeof(Rule) == 0, "a clamp holds a member, not the items of an array");
        return std::nullopt;
    } else if constexpr (std::is_same_v<Rule, Keys>) {
        static_assert(IsStringMap<V>::value, "a key rule applies to a dictionary member");
        // Tests the keys alone and reports the first broken one in the map's iteration order.
        for (const auto& entry : value) {
            if (auto broken = brokenKey(entry.first, rule)) return broken;
        }
        return std::nullopt;
    } else {
        static_assert(sizeof(Rule) == 0, "unknown rule");
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading one member

// The items of an array, every one read (an invalid item reports before the count, as the array is
// read whole) but only the first `max` kept, so a list far past its bound costs no memory for the rest.
template <class V>
V decodeItems(Value v, const Path& path, std::int64_t max, std::size_t& count) {
    expectArray(v, path);
    // A maximum of zero or less keeps nothing; otherwise room is reserved for the smaller of the
    // document's count and the maximum, never for the whole of an oversized list.
    const std::size_t keep = max <= 0 ? 0 : std::min<std::uint64_t>(v.count(), static_cast<std::uint64_t>(max));
    V out;
    out.reserve(keep);
    std::int64_t i = 0;
    for (Value e : v.elements()) {
        Path at(path, i++);
        auto item = decodeValue<typename V::value_type>(e, at);
        if (out.size() < keep) out.push_back(std::move(item));
    }
    // Counts the items dropped as well as those kept, which is what lets brokenItems notice that
    // the maximum was passed.
    count = static_cast<std::size_t>(i);
    return out;
}

// Reads a member that is present and applies its rule, throwing an error that names the key. Text
// is tested before it is copied, arrays while they are read, and other types after they are
// decoded.
template <class V, class Rule>
V decodeRuled(const Keyed& c, std::string_view key, Value v, const Rule& rule) {
    Path at(c.path(), key);
    if constexpr (std::is_same_v<Rule, decl::Text> || std::is_same_v<Rule, decl::DateTime>) {
        static_assert(std::is_same_v<V, std::string>, "a text rule applies to a string member");
        // Checked in the document: a text past its bound is never copied.
        const std::string_view s = readStringView(v, at);
        if (auto broken = brokenRule(s, rule)) throw c.invalid(key, *broken);
        return std::string(s);
    } else if constexpr (std::is_same_v<Rule, decl::Items> || IsEach<Rule>::value) {
        static_assert(IsVector<V>::value, "an items rule applies to an array member");
        std::size_t count = 0;
        V value = decodeItems<V>(v, at, itemsOf(rule).max, count);
        if (auto broken = brokenItems(count, value, itemsOf(rule))) throw c.invalid(key, *broken);
        if constexpr (IsEach<Rule>::value) {
            // Element rules run only after the array's own bounds and uniqueness hold, and stop at
            // the first element that fails. A message set on the Each replaces the rule's text and
            // turns the error from an invalid value into corrupted data.
            for (const auto& item : value) {
                if (auto broken = valueRuleFailure(item, rule.rule)) {
                    if (!rule.message.empty()) throw c.corrupted(key, std::string(rule.message));
                    throw c.invalid(key, *broken);
                }
            }
        }
        return value;
    } else if constexpr (IsClamp<Rule>::value) {
        static_assert(std::is_same_v<Rule, decl::Clamp<V>>, "a clamp's bounds have the member's number type");
        // A clamp adjusts the number and refuses nothing, so there is no broken rule to report
        // here.
        return clamped(decodeValue<V>(v, at), rule);
    } else {
        V value = decodeValue<V>(v, at);
        if (auto broken = valueRuleFailure(value, rule)) throw c.invalid(key, *broken);
        return value;
    }
}

// Runs the member's optional hand-written check on the value already decoded and past its rule.
// The failure's isRule flag decides whether it is reported like a broken rule or as corrupted
// data.
template <class F>
void runCheck(const Keyed& c, const F& f, const typename F::Value& value) {
    if (f.check == nullptr) return;
    if (auto failure = f.check(value)) {
        if (failure->isRule) throw c.invalid(f.name, failure->text);
        throw c.corrupted(f.name, std::move(failure->text));
    }
}

// Handles three storage shapes, chosen at compile time: an optional inside an optional, a single
// optional, and a plain value. An invalid `v` means that the key is absent, which is distinct from
// a null. Returning without an assignment leaves the member as T's initializer made it.
template <class T, auto Ptr, class Rule, class When>
void readEntry(const Keyed& c, Value v, T& out, const Field<Ptr, Rule, When>& f) {
    using F = Field<Ptr, Rule, When>;
    using V = typename F::Value;
    // The condition looks at members already stored in `out`, so those must be read earlier. When
    // it does not hold, the member is skipped even if the document has it.
    if constexpr (IsReadWhen<When>::value) {
        if (!When::holds(out)) return;
    }
    if constexpr (IsOptional<V>::value) {
        // Clearable: null is a present none.
        if (!v.valid()) return;
        if (v.isNull()) {
            // The outer optional becomes engaged around an empty inner one, so a cleared member
            // can be told from an absent one, which leaves the outer optional empty.
            out.*Ptr = V{};
            return;
        }
        out.*Ptr = V{decodeRuled<typename V::value_type>(c, f.name, v, f.rule)};
        runCheck(c, f, *(out.*Ptr));
    } else if constexpr (IsOptional<typename F::Stored>::value) {
        switch (f.presence) {
        case Presence::nullable:
            // A nullable member may be null but not missing: absence fails, and null leaves it
            // none.
            if (!v.valid()) c.failRequired(f.name);
            if (v.isNull()) return;
            break;
        case Presence::optionalOrNull:
            if (!v.valid() || v.isNull()) return;
            break;
        case Presence::tolerant:
            if (!v.valid() || v.isNull()) return;
            // A tolerant member turns its own decoding, rule or check failure into none so that
            // the rest of the record still reads. The reset matters because runCheck can throw
            // after the value was stored. Exceptions of other types pass through.
            try {
                out.*Ptr = decodeRuled<V>(c, f.name, v, f.rule);
                runCheck(c, f, *(out.*Ptr));
            } catch (const DecodingError&) {
                out.*Ptr = std::nullopt;
            }
            return;
        default:
            // With the remaining kinds of presence, absence means none, while a null goes on to
            // the decoder like any other value.
            if (!v.valid()) return;
        }
        out.*Ptr = decodeRuled<V>(c, f.name, v, f.rule);
        runCheck(c, f, *(out.*Ptr));
    } else {
        // Absent or null resets a flag to V{}, whereas a defaulted member keeps the value its
        // record was initialized with. absentDefault also keeps that value, but only for a missing
        // key; a null there is decoded.
        if (f.presence == Presence::flag && (!v.valid() || v.isNull())) {
            out.*Ptr = V{};
            return;
        }
        if (f.presence == Presence::defaulted && (!v.valid() || v.isNull())) return;
        if (f.presence == Presence::absentDefault && !v.valid()) return;
        if (!v.valid()) failKeyNotFound(c.path(), f.name);
        out.*Ptr = decodeRuled<V>(c, f.name, v, f.rule);
        runCheck(c, f, out.*Ptr);
    }
}

// A literal has no storage in the record, so reading it only verifies that the key is present, is
// a string and has the fixed text.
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

template <class T, class E>
void readEntry(const Keyed& c, Value v, T&, const LiteralEnum<E>& lit) {
    if (!v.valid()) failKeyNotFound(c.path(), lit.name);
    Path at(c.path(), lit.name);
    // Compares decoded cases and not texts, so any other spelling that the enumeration's own
    // decoder maps to this case is accepted too.
    if (decodeValue<E>(v, at) != lit.value) throw c.invalid(lit.name, "must be " + std::string(rawText(lit.value)));
}

// One entry at its slot of the key set; inlined records read their own entries from the same view.
// `ByName` finds members by name (a view opened with some other key set).
template <bool ByName, std::size_t Slot, class T, class E>
void readSlot(const Keyed& c, T& out, const E& e);

template <bool ByName, std::size_t Base, class T>
void readTableOrder(const Keyed& c, T& out) {
    // kOffsets gives each entry's first slot within T, and an inlined record takes as many slots
    // as it has keys. With offsets 0, 1, 4 and a Base of 10, entry 1 owns slots 11 to 13. The
    // comma fold reads the entries from left to right, which is table order.
    [[maybe_unused]] static constexpr auto entries = T::members();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (readSlot<ByName, Base + kOffsets<T>[I]>(c, out, std::get<I>(entries)), ...);
    }(std::make_index_sequence<kEntryCount<T>>{});
}

template <bool ByName, std::size_t Slot, class T, class E>
void readSlot(const Keyed& c, T& out, const E& e) {
    // An inlined record reads from the same view, with its own slot as the new Base. A reading
    // order entry is no member, so it falls through and reads nothing.
    if constexpr (IsInlined<E>::value) {
        static_assert(TableRecord<typename E::Stored>, "an inlined union is read only as the whole table");
        readTableOrder<ByName, Slot>(c, out.*E::pointer);
    } else if constexpr (!IsReadingOrder<E>::value) {
        // Slots are valid only in a view opened with the outermost record's keysOf; a view with
        // another key set has to be searched by name.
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
                // Each entry owns the half-open range from `from` to `to`: with offsets 0, 1, 4
                // and a Base of 0, index 2 falls to entry 1. The index is passed down unchanged to
                // an inlined record, because Base is already part of both limits.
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

// Cross-member checks of inlined records, then the record's own. (A plain function per entry rather
// than a lambda in a fold inside a lambda: clang 14 crashes instantiating that.)
template <class T>
void runMemberChecks(const T& out, const Keyed& c);

template <class T, class E>
void runInlinedChecks(const T& out, const Keyed& c, const E&) {
    if constexpr (IsInlined<E>::value) {
        if constexpr (TableRecord<typename E::Stored>) runMemberChecks(out.*E::pointer, c);
    }
}

template <class T>
void runMemberChecks(const T& out, const Keyed& c) {
    // Inlined records are checked first, in table order, so T's own check runs on parts that have
    // passed theirs.
    std::apply([&](const auto&... e) { (runInlinedChecks(out, c, e), ...); }, T::members());
    if constexpr (CrossMemberCheck<T>) T::checkMembers(out, c);
}

// Reads every table member from a view opened with keysOf<T>(), in the table's reading order.
template <class T>
void readMembers(const Keyed& c, T& out) {
    static_assert(TableRecord<T>, "readMembers reads a table record");
    static_assert(tableWellFormed<T>(), "a name appears twice in the table, or its reading order names a member it lacks");
    static_assert(conditionsWellFormed<T>(), "a conditional member is read before the member its condition looks at");
    if constexpr (hasReadingOrder<T>()) {
        // The plan is computed at compile time as a list of key indexes, so a table with a reading
        // order of its own can report errors in a sequence other than the one it is written in.
        static constexpr auto plan = readingPlan<T>();
        for (std::size_t index : plan) readOne<false, 0>(c, out, index);
    } else {
        readTableOrder<false, 0>(c, out);
    }
}

// Reads the one table member of that wire name (for hand-written reading orders); any key set. A name
// written in the call is checked against the table when the program is built.
template <class T>
    requires TableRecord<T>
void readMember(const Keyed& c, T& out, std::type_identity_t<MemberName<T>> name) {
    // The std::type_identity_t in the signature keeps the name out of template deduction: T comes
    // from `out` alone, and the argument then converts to MemberName<T>.
    readOne<true, 0>(c, out, keyIndex<T>(name.name));
}

// The same with a name known only at run time: a name outside the table is a programming error.
template <class T, class S>
    requires(TableRecord<T> && std::same_as<S, std::string_view>)
void readMember(const Keyed& c, T& out, const S& name) {
    const std::size_t index = keyIndex<T>(name);
    // keyIndex answers the number of keys when it finds no match. The error is a std::logic_error,
    // so handlers for DecodingError, such as the one for tolerant members, do not swallow it.
    if (index == kKeysOf<T>.size()) throw std::logic_error("readMember: no member " + std::string(name) + " in the table");
    readOne<true, 0>(c, out, index);
}

// True only for a table whose single entry inlines a union. Such a record has no fixed key set of
// its own to open a view with, so decodeRecord hands the object to the union.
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
    // Value initialization supplies the defaults that readEntry leaves in place for absent
    // members.
    T out{};
    if constexpr (soleInlinedUnion<T>()) {
        // The record is its union: the union reads the whole object.
        using E = std::tuple_element_t<0, MembersOf<T>>;
        out.*E::pointer = decodeValue<typename E::Stored>(v, path);
    } else {
        // Both ways of opening use keysOf<T>(), which the slot numbers in readMembers depend on;
        // leniency changes only how the object's keys are checked.
        Keyed c = isLenient<T>() ? Keyed::open(v, path, keysOf<T>()) : Keyed::strict(v, path, keysOf<T>());
        readMembers(c, out);
        runMemberChecks(out, c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Writing and comparing table records


template <class T, auto Ptr, class Rule, class When>
void writeEntry(const T& in, Writer& w, const Field<Ptr, Rule, When>& f) {
    const auto& stored = in.*Ptr;
    // The same condition governs reading and writing, so a member that reading would skip is not
    // written either.
    if constexpr (IsReadWhen<When>::value) {
        if (!When::holds(in)) return;
    }
    // Two levels of optional give three outputs: outer empty writes nothing, inner empty writes
    // null, and otherwise the value itself is written.
    if constexpr (IsOptional<typename Field<Ptr, Rule, When>::Value>::value) {
        // Clearable: left out, null when cleared, else the value.
        if (!stored) return;
        w.key(f.name);
        if (*stored) {
            encodeValue(**stored, w);
        } else {
            w.null();
        }
    } else if constexpr (IsOptional<typename Field<Ptr, Rule, When>::Stored>::value) {
        if (!stored) {
            // A nullable member must be written as null when empty, because readEntry refuses its
            // absence. Other optional members are left out unless writeNull asks for the null.
            if (f.presence == Presence::nullable || f.writeNull) {
                w.key(f.name);
                w.null();
            }
            return;
        }
        w.key(f.name);
        encodeValue(*stored, w);
    } else {
        if constexpr (std::is_same_v<typename Field<Ptr, Rule, When>::Stored, bool>) {
            // A false flag is left out, and reading restores it, since an absent flag becomes V{},
            // which is false for bool.
            if (f.presence == Presence::flag && !stored) return;
        }
        w.key(f.name);
        encodeValue(stored, w);
    }
}

// Literals are written from the table alone, so the record object cannot change or lose them.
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

// Exists so that the fold in writeMembers can pass over a reading order, which produces no output.
template <class T, std::size_t N>
void writeEntry(const T&, Writer&, const ReadingOrder<N>&) {}

// The members of a record or of a union's alternative, without the braces.
template <class S>
void writeInline(const S& value, Writer& w) {
    // A union adds no braces or key here: the members of the alternative it holds go straight into
    // the object that the caller has opened.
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

template <class T>
void writeMembers(const T& in, Writer& w) {
    static_assert(TableRecord<T>, "writeMembers writes a table record");
    // Members are written in table order even if the table has a separate reading order, which
    // affects decoding only.
    std::apply([&](const auto&... e) { (writeEntry(in, w, e), ...); }, T::members());
}

// Compares what is stored, whatever the field's condition or presence, so two records that encode
// to the same text can still differ.
template <class T, auto Ptr, class Rule, class When>
bool entryEqual(const T& a, const T& b, const Field<Ptr, Rule, When>&) {
    return equalValue(a.*Ptr, b.*Ptr);
}
template <class T, auto Ptr>
bool entryEqual(const T& a, const T& b, const Inlined<Ptr>&) {
    return equalValue(a.*Ptr, b.*Ptr);
}
// Catches literals and reading orders, which hold nothing in the record; the overloads for Field
// and Inlined are more specialized and win for real members.
template <class T, class L>
bool entryEqual(const T&, const T&, const L&) {
    return true;
}

// Turns a run-time index into a compile-time one by stepping through the alternatives. Index 2 of
// 3 passes I = 0 and I = 1 and lands in the last branch, which does not compare, so the caller
// must pass an index below the variant's size. Constructing by index keeps alternatives of the
// same type distinct.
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
[[noreturn]] void failNoAlternative(const Path& path, const UnionInfo& info);

// A union's tag as the union reads it (its kind checked), not yet matched against the alternatives.
struct TagRead {
    // Holds the value for a boolean tag only; the other kinds leave it false and use `text`.
    bool flag = false;
    // A view that owns no characters, so it must not be kept longer than the text it refers to.
    std::string_view text{};
};

template <TableUnion T>
TagRead readTag(const Keyed& c) {
    // The kind of the first tag stands for all of them, which decodeUnion secures with
    // tagsWellFormed.
    static constexpr UnionInfo info = T::unionInfo();
    static constexpr auto tags = tagsOf<decltype(T::value)>(info.discriminator);
    Value tagValue = c.require(info.discriminator);
    Path at(c.path(), info.discriminator);
    if constexpr (tags[0].kind == TagKind::boolean) {
        return {readBool(tagValue, at), {}};
    } else if constexpr (tags[0].kind == TagKind::enumeration) {
        // Decoding to the case and back gives the canonical text, so an alternative spelling that
        // the enumeration accepts still matches an alternative's tag.
        return {false, rawText(decodeValue<typename TagEnumOf<T>::type>(tagValue, at))};
    } else {
        if (tagValue.type() != Type::string) failTypeMismatch(at, "String", tagValue);
        return {false, tagValue.getString()};
    }
}

// Reads the discriminator `name` the way the union declaring it (A, or one among its alternatives)
// reads it; false when none declares it.
template <class A>
bool readDiscriminator(const Keyed& c, std::string_view name) {
    // Searches depth first: this union's own discriminator, then those of unions nested among its
    // alternatives. The tag's value is dropped, because the call is made for the error that a
    // missing or malformed tag raises.
    if constexpr (TableUnion<A>) {
        static constexpr UnionInfo info = A::unionInfo();
        if constexpr (info.choice == Choice::tag) {
            if (info.discriminator == name) {
                (void)readTag<A>(c);
                return true;
            }
        }
        using Variant = decltype(A::value);
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            // The || fold stops at the first alternative that declares the name, so the tag is
            // read once.
            return (false || ... || readDiscriminator<std::variant_alternative_t<I, Variant>>(c, name));
        }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    } else {
        return false;
    }
}

// The view a union chooses through: its discriminator alone, or, with a reading order, the whole
// object checked against every alternative's names and its discriminators read in that order.
template <TableUnion T>
Keyed openUnion(Value v, const Path& path) {
    static constexpr UnionInfo info = T::unionInfo();
    if constexpr (info.orderCount > 0) {
        static_assert(orderWellFormed<T>(),
                      "a reading order lists, once each, this tag union's discriminator and its alternatives' ones");
        Keyed c = Keyed::strict(v, path, KeySet(kUnionKeysOf<T>));
        // Reading the discriminators here, before any alternative is chosen, makes the first bad
        // one in the declared order the one that is reported.
        for (std::size_t i = 0; i < info.orderCount; ++i) readDiscriminator<T>(c, info.order[i]);
        return c;
    } else {
        // Static storage keeps the key array alive after the return, however the returned view
        // refers to it.
        static constexpr std::array<std::string_view, 1> discriminatorKeys{info.discriminator};
        return Keyed::open(v, path, discriminatorKeys);
    }
}

// Chooses an alternative by a member of its own, by the presence of one member, or by a tag, and
// only then decodes. The chosen alternative gets the whole object `v` and opens its own view of
// it, so the tag is read again there as an ordinary literal member.
template <TableUnion T>
T decodeUnion(Value v, const Path& path) {
    using Variant = decltype(T::value);
    static constexpr UnionInfo info = T::unionInfo();
    Keyed c = openUnion<T>(v, path);
    std::size_t chosen = 0;
    if constexpr (info.choice == Choice::member) {
        static_assert(marksWellFormed<Variant>(), "every alternative is a record with a first member of its own");
        static constexpr auto marks = marksOf<Variant>();
        Keyed byMark = Keyed::open(v, path, marks);
        // The number of marks stands for nothing found and also ends the loop at the first hit. If
        // an object carries the marks of alternatives 0 and 1, alternative 0 is chosen.
        chosen = marks.size();
        for (std::size_t i = 0; i < marks.size() && chosen == marks.size(); ++i) {
            if (byMark.contains(marks[i])) chosen = i;
        }
        if (chosen == marks.size()) failNoAlternative(path, info);
    } else if constexpr (info.choice == Choice::presence) {
        static_assert(presenceWellFormed<T>(), "a presence union has two alternatives, exactly one declaring the member");
        constexpr bool firstDeclares = declares<std::variant_alternative_t<0, Variant>>(info.discriminator);
        // If only alternative 1 declares the member, firstDeclares is false: an object that has
        // the member compares true with false and picks 1, while one without it compares false
        // with false and picks 0.
        chosen = c.contains(info.discriminator) == firstDeclares ? 0 : 1;
    } else {
        static_assert(tagsWellFormed<T>(),
                      "every alternative carries its own tag of one kind; a boolean union has both values; an "
                      "enumeration tag covers every case unless the union has an unknown text");
        static constexpr auto tags = tagsOf<Variant>(info.discriminator);
        const TagRead tag = readTag<T>(c);
        chosen = tags.size();
        // A boolean union has an alternative for both values, as asserted above, so a match is
        // certain and this branch needs no failure.
        if constexpr (tags[0].kind == TagKind::boolean) {
            for (std::size_t i = 0; i < tags.size(); ++i) {
                if (tags[i].flag == tag.flag) chosen = i;
            }
        } else {
            for (std::size_t i = 0; i < tags.size() && chosen == tags.size(); ++i) {
                if (tags[i].text == tag.text) chosen = i;
            }
            // A text that matches no alternative ends here; going on would pass decodeAlternative
            // an index past the end.
            if (chosen == tags.size()) failUnknownTag(c, info, tag.text);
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
    // Tested before the built-in types, so a record's own decoder or table takes precedence.
    // Codec<T>::decode then decides between a custom decoder, a union and a plain table.
    if constexpr (CustomDecode<T> || TableUnion<T> || TableRecord<T>) {
        return Codec<T>::decode(v, path);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return readString(v, path);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return readInt(v, path);
    } else if constexpr (std::is_same_v<T, double>) {
        return readDouble(v, path);
    } else if constexpr (std::is_same_v<T, bool>) {
        return readBool(v, path);
    } else if constexpr (RawEnum<T>) {
        // Looks for an optional hook on RawValues<T>; an enumeration without one must match a raw
        // value exactly.
        if constexpr (requires { { RawValues<T>::decodeJson(v, path) } -> std::same_as<T>; }) {
            // An enumeration that reads more than its raw values (retired names, texts of its own).
            return RawValues<T>::decodeJson(v, path);
        } else {
            if (v.type() != Type::string) failTypeMismatch(path, "String", v);
            const std::string_view raw = v.getString();
            if (auto e = fromRawValue<T>(raw)) return *e;
            fail(ErrorKind::dataCorrupted, path,
                 "Cannot initialize " + std::string(enumName<T>()) + " from invalid String value " + echoed(raw));
        }
    } else if constexpr (IsVector<T>::value) {
        // The type is confirmed before count() and elements() are used. Each item gets its index
        // on the path, so an error deep in a nested array still says where it occurred.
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
            // If the document repeats a key, the later value replaces the earlier one, though both
            // are decoded and either can fail.
            out.insert_or_assign(std::string(m.key), decodeValue<typename T::mapped_type>(m.value, at));
        }
        return out;
    } else {
        static_assert(sizeof(T) == 0, "no decoder for this type");
    }
}

template <class T>
void encodeValue(const T& value, Writer& w) {
    // This order mirrors decodeValue, so a type with its own encoder or a table never reaches the
    // generic branches.
    if constexpr (CustomEncode<T> || TableUnion<T> || TableRecord<T>) {
        Codec<T>::encode(value, w);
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
        // An empty optional becomes null here because a value in this position cannot be left out;
        // for a record's members, writeEntry decides on omission before calling.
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
    } else {
        static_assert(sizeof(T) == 0, "no encoder for this type");
    }
}

// Compares recursively. Strings, map keys included, go through equalText, so a precomposed
// accented letter equals its base letter followed by the combining accent, although their bytes
// differ.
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
        // Equal sizes let one end test serve both iterators. Entries are paired by position and
        // not looked up by key.
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib) {
            if (!equalText(ia->first, ib->first) || !equalValue(ia->second, ib->second)) return false;
        }
        return true;
    } else if constexpr (IsVariant<T>::value) {
        // The index must agree before std::get<X>(b), which would throw if b held another
        // alternative.
        if (a.index() != b.index()) return false;
        return std::visit(
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                return equalValue(x, std::get<X>(b));
            },
            a);
    } else if constexpr (TableUnion<T> || TableRecord<T>) {
        return Codec<T>::equal(a, b);
    } else {
        // Reached by integers, booleans, enumerations, doubles and types without a table. For
        // doubles this is the ordinary ==, so a NaN is unequal even to itself.
        return a == b;
    }
}

// ---------------------------------------------------------------------------------------------------
// The codec

template <class T>
T Codec<T>::decode(Value v, const Path& path)
    requires(readable<T>())
{
    // A hand-written decoder wins over a table, so a type may keep its table for writing and
    // comparing while reading in its own way.
    if constexpr (CustomDecode<T>) {
        return T::decodeJson(v, path);
    } else if constexpr (TableUnion<T>) {
        return decodeUnion<T>(v, path);
    } else if constexpr (TableRecord<T>) {
        return decodeRecord<T>(v, path);
    } else {
        static_assert(sizeof(T) == 0, "no decoder for this type");
    }
}

template <class T>
void Codec<T>::encode(const T& value, Writer& w) {
    // Tested separately from CustomDecode, so a type can customize one direction and leave the
    // other to its table.
    if constexpr (CustomEncode<T>) {
        value.encodeJson(w);
    } else if constexpr (TableUnion<T>) {
        // The union adds no wrapper: the alternative writes its own object, and its literal tag
        // member is what lets decodeUnion find it again.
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
bool Codec<T>::equal(const T& a, const T& b) {
    // Custom encoders and decoders play no part here: a type with a table is compared through it
    // even if it reads or writes by hand.
    if constexpr (TableUnion<T>) {
        return equalValue(a.value, b.value);
    } else if constexpr (TableRecord<T>) {
        // The && fold stops at the first member that differs, so cheap members early in the table
        // make unequal records quick to tell apart.
        return std::apply([&](const auto&... e) { return (entryEqual(a, b, e) && ...); }, T::members());
    } else {
        return a == b;
    }
}

}  // namespace qel::json
