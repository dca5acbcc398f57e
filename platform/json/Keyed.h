#pragma once
// The strict keyed view of one JSON object and the member helpers that every record decoder uses.
//
// A view is opened through a key set (the wire names a record declares). The strict form first checks
// that every member present is in the set ("Unexpected member <name>.", in the reader's listing order,
// every occurrence of a repeated name included); the plain form looks at nothing else yet. Each helper
// then reads one member and fails with the reader's error (absent, null, wrong type) or with a rule
// failure: the member's name, a blank, the rule and a full stop, as a data-corrupted error at the member.

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"
#include "platform/json/Rules.h"

namespace qel::json {

using KeySet = std::span<const std::string_view>;


// --- reader errors (the texts of this reader) ---
[[noreturn]] void failKeyNotFound(const Path& objectPath, std::string_view key);
[[noreturn]] void failTypeMismatch(const Path& path, std::string_view expected, Value found);
[[noreturn]] void failValueNotFound(const Path& path, std::string_view expected);

// Scalars read the reader's way (type checks, integer range), without any rule.
std::string readString(Value v, const Path& path);
// The text in the document, not copied: for checking a text's rules before keeping it.
std::string_view readStringView(Value v, const Path& path);
std::int64_t readInt(Value v, const Path& path);
double readDouble(Value v, const Path& path);
bool readBool(Value v, const Path& path);
// Opens an object (type mismatch otherwise).
void expectObject(Value v, const Path& path);
void expectArray(Value v, const Path& path);

class Keyed {
public:
    static constexpr std::size_t kInlineSlots = 24;

    // Strict: every member present must be one of `keys`.
    static Keyed strict(Value object, const Path& path, KeySet keys);
    // Not strict: other members are not looked at (the discriminator view of unions).
    static Keyed open(Value object, const Path& path, KeySet keys);

    Keyed(const Keyed&) = delete;
    Keyed& operator=(const Keyed&) = delete;
    Keyed(Keyed&&) = default;

    const Path& path() const { return *path_; }
    Value object() const { return object_; }
    KeySet keys() const { return keys_; }

    bool contains(std::string_view key) const { return find(key).valid(); }
    bool isNull(std::string_view key) const {
        Value v = find(key);
        return v.valid() && v.isNull();
    }
    // The member's value (its last occurrence), or an invalid Value when absent or not in the key set.
    Value find(std::string_view key) const;
    Value findSlot(std::size_t keyIndex) const;
    // Present, or the reader's key-not-found error.
    Value require(std::string_view key) const;

    // --- member helpers ---
    std::string string(std::string_view key, std::int64_t minLength = 0, std::int64_t maxLength = kMaxInt,
                       std::optional<std::string_view> pattern = std::nullopt) const;
    std::int64_t integer(std::string_view key, std::int64_t minimum = kMinInt, std::int64_t maximum = kMaxInt) const;
    double number(std::string_view key, double minimum, double maximum) const;
    bool boolean(std::string_view key) const;
    std::string dateTime(std::string_view key, std::int64_t maxLength) const;
    void literal(std::string_view key, std::string_view expected) const;
    template <class B>
        requires std::same_as<B, bool>  // a string literal must not pick this one
    void literal(std::string_view key, B expected) const {
        literalBool(key, expected);
    }

    // `reader(key)` when the member is present (null included); absent gives nothing.
    template <class F>
    auto optional(std::string_view key, F&& reader) const -> std::optional<decltype(reader(key))> {
        if (!contains(key)) return std::nullopt;
        return reader(key);
    }

    // The member must be present: null gives nothing, absence fails with "<key> is required.".
    template <class F>
    auto nullable(std::string_view key, F&& reader) const -> std::optional<decltype(reader(key))> {
        Value v = find(key);
        if (!v.valid()) failRequired(key);
        if (v.isNull()) return std::nullopt;
        return reader(key);
    }

    // What `literal(key, bool)` checks: the member is that boolean.
    void literalBool(std::string_view key, bool expected) const;

    // The error of a broken rule (built, not raised).
    DecodingError invalid(std::string_view key, std::string_view rule) const;
    // A data-corrupted error at the member with a text of its own.
    DecodingError corrupted(std::string_view key, std::string message) const;
    [[noreturn]] void failRequired(std::string_view key) const;

private:
    Keyed(Value object, const Path& path, KeySet keys);
    void map(bool strict);
    std::size_t indexOf(std::string_view key, std::size_t hint = 0) const;

    Value object_;
    const Path* path_;
    KeySet keys_;
    std::array<std::uint32_t, kInlineSlots> inlineSlots_;  // the first keys_.size() are set
    std::vector<std::uint32_t> moreSlots_;
};

}  // namespace qel::json
