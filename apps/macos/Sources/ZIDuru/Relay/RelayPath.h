#pragma once
// The first step of every request under the custom schemes: the URL's origin is checked and its
// percent-encoded path becomes decoded, validated segments, before any file or socket is touched.
// Every refusal is one RelayRequestError, reported in a fixed order (origin, length, leading slash,
// then segment by segment, then the query of a service call). Pure functions; nothing throws.
//
// A NormalizedPath always holds: no empty segment, no "." or "..", valid UTF-8, and no "/", "\", "%",
// control character (U+0000 to U+001F) or U+007F in any segment. "/" has no segments.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/url/Url.h"

namespace qel {

enum class RelayRequestError {
    wrongOrigin,
    notAbsolute,
    tooLong,
    forbiddenCharacter,
    malformedEscape,
    forbiddenEscape,
    invalidUTF8,
    emptySegment,
    dotSegment,
    forbiddenQuery,
};

struct NormalizedPath {
    std::vector<std::string> segments;

    // "/" and the segments percent-encoded, joined by "/"; "/" for no segments. `description` is the same.
    std::string encoded() const;
    std::string description() const { return encoded(); }
    friend bool operator==(const NormalizedPath&, const NormalizedPath&) = default;
};

// A renderer request: a call to the agent service (first segment "v1") or a file of the page.
struct RelayTarget {
    struct Api {
        NormalizedPath path;
        std::optional<std::string> query;  // as written, still percent-encoded, without "?"
        friend bool operator==(const Api&, const Api&) = default;
    };
    struct Asset {
        NormalizedPath path;
        friend bool operator==(const Asset&, const Asset&) = default;
    };
    std::variant<Api, Asset> value;
    friend bool operator==(const RelayTarget&, const RelayTarget&) = default;
};

// A result or the one reason for refusing.
template <class T>
using RelayResult = std::variant<T, RelayRequestError>;

namespace RelayPath {

inline constexpr std::string_view scheme = "ai-app";
inline constexpr std::string_view host = "renderer";
inline constexpr std::size_t maxLength = 4096;  // UTF-8 bytes of the encoded path

// Scheme and host (as written) must equal the expected ones exactly, with no user, password or port;
// then the percent-encoded path is normalized (query and fragment are not part of it).
RelayResult<NormalizedPath> normalizedPath(const url::Url& url, std::string_view scheme, std::string_view host);
// A renderer request: "ai-app://renderer", then a service call when the first segment is "v1" (its
// query checked), else a file (its query not looked at).
RelayResult<RelayTarget> classify(const url::Url& url);
// The query as written, none without one; forbiddenQuery outside the query alphabet.
RelayResult<std::optional<std::string>> query(const url::Url& url);
RelayResult<NormalizedPath> normalize(std::string_view encodedPath);
// One raw segment (between slashes) decoded and checked.
RelayResult<std::string> decodeSegment(std::string_view raw);
// Unreserved bytes (letters, digits, "-", ".", "_", "~") kept, every other byte as %XX (upper case).
std::string encodeSegment(std::string_view segment);
// The query alphabet: letters, digits and !$%&'()*+,-./:;=?@_~; escapes are not decoded. Empty passes.
bool isAllowedQuery(std::string_view query);

}  // namespace RelayPath

}  // namespace qel
