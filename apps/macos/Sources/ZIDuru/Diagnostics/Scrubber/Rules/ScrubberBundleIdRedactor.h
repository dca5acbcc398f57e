#pragma once
// Another application's bundle identifier as a stable pseudonym ("app#" and 8 hex digits of its SHA-256),
// unless it belongs to the system, to this product or to a fixed list of well-known applications.
// The same identifier gives the same pseudonym on every machine; a pseudonym comes back unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace qel::BundleIdentifierRedactor {

// None for an absent or empty identifier.
std::optional<std::string> redact(std::optional<std::string_view> identifier);

}  // namespace qel::BundleIdentifierRedactor
