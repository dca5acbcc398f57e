#pragma once
// A 128-bit UUID as its 16 bytes. Canonical text is 8-4-4-4-12 upper-case hexadecimal with hyphens;
// parsing takes exactly that form with letters in either case. Random ids are version 4 from getrandom.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"
#include "platform/json/Writer.h"

namespace qel::uuid {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string text() const;

    // Exactly 36 characters: hexadecimal digits of either case in groups of 8, 4, 4, 4 and 12 joined by
    // "-"; nothing for any other text (no braces, no "urn:uuid:", no blanks).
    static std::optional<Uuid> parse(std::string_view text);

    // A fresh version-4 (random) UUID. Throws std::system_error when the kernel gives no randomness.
    static Uuid random();

    // In JSON: the canonical text (read in either case); any other text is a data-corrupted failure.
    static Uuid decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
};

struct UuidHash {
    std::size_t operator()(const Uuid& id) const noexcept;
};

}  // namespace qel::uuid

template <>
struct std::hash<qel::uuid::Uuid> : qel::uuid::UuidHash {};
