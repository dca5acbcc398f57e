#pragma once
// The identifier kinds of the computer wire and their patterns, in one place. A kind is a text rule: a
// length in Unicode scalars and a pattern searched over the whole text. Record tables name a kind for
// each member that names something; item checks and builders ask `matches` with the same kind, so a
// built record never carries a name its decoder would refuse.

#include <string>
#include <string_view>

#include "Computer/Wire/ComputerWireLimits.h"
#include "platform/json/Keyed.h"
#include "platform/json/Record.h"

namespace qel {

namespace ComputerWirePattern {

inline constexpr std::string_view identifier = "^[a-zA-Z0-9_-]+$";
inline constexpr std::string_view reference = "^[A-Za-z0-9_.:-]+$";
inline constexpr std::string_view uuid =
    "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$";
inline constexpr std::string_view contentHash = "^[0-9a-f]{64}$";
// Only the scheme is anchored; the rest of the address is free.
inline constexpr std::string_view webAddress = "^https?://";
// A scheme in lower case and a host with an optional port: no path, query, fragment or white space.
inline constexpr std::string_view origin = "^https?://[^/?#\\s]+$";
inline constexpr std::string_view absolutePath = "^/";

}  // namespace ComputerWirePattern

namespace ComputerWireKind {

inline constexpr json::decl::Text identifier{1, 128, ComputerWirePattern::identifier};
// The recipe step of an action: the identifier pattern with a shorter bound.
inline constexpr json::decl::Text recipeStepIdentifier{1, 64, ComputerWirePattern::identifier};
inline constexpr json::decl::Text reference{1, 256, ComputerWirePattern::reference};
// No length rule: the pattern fixes the length.
inline constexpr json::decl::Text actionIdentifier{0, json::kMaxInt, ComputerWirePattern::uuid};
inline constexpr json::decl::Text contentHash{0, json::kMaxInt, ComputerWirePattern::contentHash};
inline constexpr json::decl::Text webAddress{1, ComputerWireLimits::maxUrlLength, ComputerWirePattern::webAddress};
inline constexpr json::decl::Text absolutePath{2, 4096, ComputerWirePattern::absolutePath};
// Any text of 1 to 128 scalars: blanks and punctuation pass.
inline constexpr json::decl::Text operationIdentifier{1, 128};

// True when the text passes the rule's length (in the rule's unit) and pattern.
bool matches(std::string_view text, const json::decl::Text& rule);

// Reads one member with the kind's rule (a length in scalars) and the failure texts of the string helper.
std::string read(const json::Keyed& c, std::string_view key, const json::decl::Text& kind);

}  // namespace ComputerWireKind

// The form under which an identifier is kept or hashed, so that canonically equivalent texts meet: its
// NFC form (an ASCII text as it is).
std::string canonicalIdentifier(std::string_view text);

// The operation identifier of any key set: any text of 1 to 128 scalars, no pattern, with the length
// failure of the string helper.
std::string operationId(const json::Keyed& container, std::string_view key);

}  // namespace qel
