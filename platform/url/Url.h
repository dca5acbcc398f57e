#pragma once
// URI references as RFC 3986 reads them. Components are kept exactly as written (percent escapes and
// letter case included), so callers compare the raw forms their rules name and decode only where they
// must. An absent component is told from an empty one: "a:?" has an empty query, "a:" none; "file:///x"
// has an empty host, "mailto:x" none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::url {

// The character classes of the grammar, for checking and escaping one component.
enum class Component { scheme, user, password, host, port, path, pathSegment, query, queryItem, fragment };

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // none when the item has no "="
    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

struct Url {
    std::optional<std::string> scheme;    // without ":"; none in a relative reference
    std::optional<std::string> user;      // present only with an authority
    std::optional<std::string> password;  // the text after the first ":" of the user information
    std::optional<std::string> host;      // none without an authority; "[::1]" keeps its brackets
    std::optional<std::string> port;      // the digits as written; "" for "host:"
    std::string path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    friend bool operator==(const Url&, const Url&) = default;

    // A URI reference: an absolute URI or a relative reference. Nothing for text outside the grammar
    // (a blank, a non-ASCII byte, "%" without two hexadecimal digits, a bad IP literal, a port that
    // is not digits or does not fit in 32 bits).
    static std::optional<Url> parse(std::string_view text);

    // The text of these components, or nothing when they do not form a reference: a component holds
    // a character its class forbids, a path with an authority does not start with "/", a path
    // without one starts with "//", or a relative path's first segment holds ":".
    std::optional<std::string> build() const;

    // The port as a number; none when no port or an empty one is written.
    std::optional<std::uint32_t> portNumber() const;

    // The host percent-decoded, without the brackets of an IP literal; none without a host or when
    // it does not decode.
    std::optional<std::string> decodedHost() const;

    // The query split at "&" and each item at its first "=", names and values percent-decoded ("+"
    // stays "+"). No query gives no items; nothing when an item does not decode.
    std::optional<std::vector<QueryItem>> queryItems() const;

    // The path split at every "/", empty pieces kept: "" gives one empty piece, "/" two.
    std::vector<std::string_view> rawPathPieces() const;
};

// Percent-decoding that refuses what cannot be read back: "%" not followed by two hexadecimal
// digits, or decoded bytes that are not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// The same without the UTF-8 check, for byte payloads.
std::optional<std::string> percentDecodeBytes(std::string_view text);

// Escapes every byte the component's class does not allow, "%" included, as "%XX" in upper case.
std::string percentEncode(std::string_view text, Component component);

// True when the text is a well-formed instance of the component: only allowed characters, and
// each "%" followed by two hexadecimal digits.
bool isValid(std::string_view text, Component component);

// The scheme compared without regard to ASCII case, as schemes are.
bool hasScheme(const Url& url, std::string_view lowerCaseScheme);

}  // namespace qel::url
