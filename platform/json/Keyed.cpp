/*
 * Reads the members of one parsed JSON object through a fixed set of names. Opening a view walks
 * the object once and notes where the value of each known name stands; later lookups search the
 * name list instead of walking the object again. The member helpers share one sequence: find the
 * member, read it as its type, then test its rule, and the first step that fails decides the
 * error. Absence is reported at the object's path, a wrong type or a broken rule at the member's
 * own.
 */
#include "platform/json/Keyed.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/json/Writer.h"
#include "platform/numeric/Numeric.h"

namespace qel::json {

namespace {

// Called by readInt for uint64 and number values. Integers are printed from their own type because
// a detour through double would lose digits above 2^53.
std::string numberText(Value v) {
    switch (v.type()) {
    case Type::int64: return std::to_string(v.getInt64());
    case Type::uint64: return std::to_string(v.getUint64());
    default: return formatNumber(v.getDouble());
    }
}

}  // namespace

void failKeyNotFound(const Path& objectPath, std::string_view key) {
    fail(ErrorKind::keyNotFound, objectPath, "No value associated with key \"" + std::string(key) + "\".");
}

void failTypeMismatch(const Path& path, std::string_view expected, Value found) {
    // Null is split off here, so the typed readers test only for the type they want and null still
    // gets the value-not-found error.
    if (found.isNull()) failValueNotFound(path, expected);
    fail(ErrorKind::typeMismatch, path,
         "Expected to decode " + std::string(expected) + " but found " + std::string(describe(found.type())) +
             " instead.");
}

void failValueNotFound(const Path& path, std::string_view expected) {
    fail(ErrorKind::valueNotFound, path, "Expected " + std::string(expected) + " value but found null instead.");
}

std::string readString(Value v, const Path& path) { return std::string(readStringView(v, path)); }

std::string_view readStringView(Value v, const Path& path) {
    if (v.type() != Type::string) failTypeMismatch(path, "String", v);
    return v.getString();
}

std::int64_t readInt(Value v, const Path& path) {
    switch (v.type()) {
    case Type::int64: return v.getInt64();
    case Type::uint64: break;
    case Type::number: {
        // A whole number written with a fraction or exponent (3.0) is an integer; 3.5 is not. -2^63 is
        // refused as a double: every token just below the minimum rounds to it, as 2^63 on the other side.
        const double d = v.getDouble();
        if (d > -0x1p63) {
            if (auto exact = numeric::exactInt64(d)) return *exact;
        }
        break;
    }
    default: failTypeMismatch(path, "Int", v);
    }
    // Unsigned values and doubles without an exact int64 end here: 3.5 and 1e30 are both
    // data-corrupted, while a string would have been a type mismatch.
    fail(ErrorKind::dataCorrupted, path, "Parsed JSON number <" + numberText(v) + "> does not fit in Int.");
}

double readDouble(Value v, const Path& path) {
    if (!v.isNumber()) failTypeMismatch(path, "Double", v);
    return v.getDouble();
}

bool readBool(Value v, const Path& path) {
    if (v.type() != Type::boolean) failTypeMismatch(path, "Bool", v);
    return v.getBool();
}

void expectObject(Value v, const Path& path) {
    if (v.type() != Type::object) failTypeMismatch(path, "Dictionary", v);
}

void expectArray(Value v, const Path& path) {
    if (v.type() != Type::array) failTypeMismatch(path, "Array", v);
}

// Slot 0 stands for absent. Up to 24 keys use the inline array, 25 or more the vector, whose being
// non-empty later tells which one is in use. The path is kept by address, so it must outlive the
// view.
Keyed::Keyed(Value object, const Path& path, KeySet keys) : object_(object), path_(&path), keys_(keys) {
    if (keys.size() > kInlineSlots) {
        moreSlots_.assign(keys.size(), 0);
    } else {
        // The array has no initializer, so without this fill an absent member would be looked up
        // at a garbage position.
        std::fill_n(inlineSlots_.begin(), keys.size(), 0u);
    }
}

Keyed Keyed::strict(Value object, const Path& path, KeySet keys) {
    expectObject(object, path);
    Keyed k(object, path, keys);
    k.map(true);
    return k;
}

Keyed Keyed::open(Value object, const Path& path, KeySet keys) {
    expectObject(object, path);
    Keyed k(object, path, keys);
    k.map(false);
    return k;
}

void Keyed::map(bool strict) {
    // Chosen on each call, not stored: a pointer into the inline array would go stale when the
    // view is moved.
    std::uint32_t* slots = moreSlots_.empty() ? inlineSlots_.data() : moreSlots_.data();
    std::size_t hint = 0;  // members mostly come in table order: try the next key first
    for (auto it = object_.members().begin(), end = object_.members().end(); it != end; ++it) {
        const Member m = *it;
        const std::size_t index = indexOf(m.key, hint);
        // After an unknown name this is one past the key count, and indexOf then searches the
        // whole set from the start.
        hint = index + 1;
        if (index == keys_.size()) {
            if (strict) failAt(ErrorKind::dataCorrupted, *path_, m.key, "Unexpected member " + echoed(m.key) + ".");
            continue;
        }
        // The last occurrence of a repeated name wins.
        slots[index] = static_cast<std::uint32_t>(m.value.tapeIndex());
    }
}

namespace {

inline bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

}  // namespace

// Searches from the hint to the end, then wraps round: with four keys and hint 2 the order is 2,
// 3, 0, 1. Not found is the key count, which is no valid index.
std::size_t Keyed::indexOf(std::string_view key, std::size_t hint) const {
    const std::size_t n = keys_.size();
    for (std::size_t i = hint; i < n; ++i) {
        if (sameKey(keys_[i], key)) return i;
    }
    for (std::size_t i = 0; i < hint && i < n; ++i) {
        if (sameKey(keys_[i], key)) return i;
    }
    return n;
}

Value Keyed::findSlot(std::size_t keyIndex) const {
    const std::uint32_t* slots = moreSlots_.empty() ? inlineSlots_.data() : moreSlots_.data();
    // The range test must come first: find passes on indexOf's not-found result unchecked.
    if (keyIndex >= keys_.size() || slots[keyIndex] == 0) return {};
    return object_.sibling(slots[keyIndex]);
}

Value Keyed::find(std::string_view key) const { return findSlot(indexOf(key)); }

// Null counts as present here; the typed reader that follows reports it.
Value Keyed::require(std::string_view key) const {
    Value v = find(key);
    if (!v.valid()) failKeyNotFound(*path_, key);
    return v;
}

std::string Keyed::string(std::string_view key, std::int64_t minLength, std::int64_t maxLength,
                          std::optional<std::string_view> pattern) const {
    Path at(*path_, key);
    const std::string_view s = readStringView(require(key), at);
    // The rule is tested on the text in place, and a copy is made only once it passes.
    if (auto rule = textRuleFailure(s, minLength, maxLength, pattern)) throw invalid(key, *rule);
    return std::string(s);
}

std::int64_t Keyed::integer(std::string_view key, std::int64_t minimum, std::int64_t maximum) const {
    Path at(*path_, key);
    const std::int64_t n = readInt(require(key), at);
    if (auto rule = brokenRule(n, decl::Int{minimum, maximum})) throw invalid(key, *rule);
    return n;
}

double Keyed::number(std::string_view key, double minimum, double maximum) const {
    Path at(*path_, key);
    const double d = readDouble(require(key), at);
    if (auto rule = brokenRule(d, decl::Number{minimum, maximum})) throw invalid(key, *rule);
    return d;
}

bool Keyed::boolean(std::string_view key) const {
    Path at(*path_, key);
    return readBool(require(key), at);
}

std::string Keyed::dateTime(std::string_view key, std::int64_t maxLength) const {
    Path at(*path_, key);
    const std::string_view s = readStringView(require(key), at);
    if (auto rule = brokenRule(s, decl::DateTime{maxLength})) throw invalid(key, *rule);
    return std::string(s);
}

void Keyed::literal(std::string_view key, std::string_view expected) const {
    Path at(*path_, key);
    if (readStringView(require(key), at) != expected) throw invalid(key, "must be " + std::string(expected));
}

void Keyed::literalBool(std::string_view key, bool expected) const {
    Path at(*path_, key);
    if (readBool(require(key), at) != expected) throw invalid(key, expected ? "must be true" : "must be false");
}

DecodingError Keyed::invalid(std::string_view key, std::string_view rule) const {
    // Key "ok" with the rule "must be true" gives "ok must be true."
    return corrupted(key, std::string(key) + " " + std::string(rule) + ".");
}

DecodingError Keyed::corrupted(std::string_view key, std::string message) const {
    Path at(*path_, key);
    return DecodingError(ErrorKind::dataCorrupted, at.elements(), std::move(message));
}

// Same error kind and path as a failed require, but with a text of its own.
void Keyed::failRequired(std::string_view key) const {
    fail(ErrorKind::keyNotFound, *path_, std::string(key) + " is required.");
}

}  // namespace qel::json
