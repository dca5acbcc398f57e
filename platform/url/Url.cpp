/*
 * Splits a URL reference into components, checks each against the characters it may hold, and
 * joins them again under the same checks. Parsing takes the scheme off the front, the fragment and
 * query off the end, then the authority; what is left is the path. Components stay percent-encoded
 * and are decoded only on request, after splitting, so an escaped delimiter cannot act as a real
 * one. An absent component is kept apart from an empty one, so building restores the same
 * delimiters.
 */
#include "platform/url/Url.h"

#include <arpa/inet.h>

#include <array>

#include "platform/text/Text.h"

namespace qel::url {
namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}
bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// Characters a component may hold literally; "%" is handled apart.
bool allows(Component component, char c) {
    switch (component) {
        case Component::scheme: return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
        // No ":" here, because the first one ends the user name; a password may hold more of them.
        case Component::user: return isUnreserved(c) || isSubDelim(c);
        case Component::password: return isUnreserved(c) || isSubDelim(c) || c == ':';
        case Component::host: return isUnreserved(c) || isSubDelim(c);
        case Component::port: return isDigit(c);
        case Component::path: return isPchar(c) || c == '/';
        case Component::pathSegment: return isPchar(c);
        case Component::query:
        case Component::fragment: return isPchar(c) || c == '/' || c == '?';
        // "&" and "=" separate items, so inside a name or value they must be escaped.
        case Component::queryItem: return (isPchar(c) || c == '/' || c == '?') && c != '&' && c != '=';
    }
    return false;
}

// In a scheme or port a "%" is checked like any other character, and allows() refuses it.
bool escapesAllowed(Component component) { return component != Component::scheme && component != Component::port; }

bool isValidRun(std::string_view text, Component component) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && escapesAllowed(component)) {
            // Both hex digits must lie inside the text: in "a%4" i + 2 equals the size, so it
            // fails.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!allows(component, c)) return false;
    }
    return true;
}

// "[" IPv6address "]" or "[v" hex "." ... "]"; zone identifiers are not part of the grammar.
bool isIpLiteral(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    if (!inner.empty() && (inner.front() == 'v' || inner.front() == 'V')) {
        const std::size_t dot = inner.find('.');
        // "v" sits at index 0, so a dot below 2 means no hex digit before it. At least one
        // character must follow the dot: "v1.a" passes, "v.a" and "v1." do not.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inner.size()) return false;
        for (char c : inner.substr(1, dot - 1)) {
            if (!isHex(c)) return false;
        }
        for (char c : inner.substr(dot + 1)) {
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
        }
        return true;
    }
    // inet_pton reads a terminated string. The longest IPv6 text has 45 characters, which leaves
    // the zero-filled last byte of the buffer as the terminator.
    if (inner.empty() || inner.size() > 45) return false;
    std::array<char, 46> buffer{};
    inner.copy(buffer.data(), inner.size());
    std::array<unsigned char, 16> address{};
    return inet_pton(AF_INET6, buffer.data(), address.data()) == 1;
}

bool isValidHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') return isIpLiteral(host);
    return isValidRun(host, Component::host);
}

bool isValidScheme(std::string_view scheme) {
    return !scheme.empty() && isAlpha(scheme.front()) && isValidRun(scheme, Component::scheme);
}

std::optional<std::uint32_t> portValue(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is below 2^32 before the next step and the 64-bit
        // product cannot overflow. The bound is that of the result type, so 70000 is accepted.
        if (value > 0xFFFF'FFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The caller must have passed c through isHex; the last line takes whatever is left for a
// lower-case digit.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isValid(std::string_view text, Component component) {
    switch (component) {
        case Component::scheme: return isValidScheme(text);
        case Component::host: return isValidHost(text);
        default: return isValidRun(text, component);
    }
}

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    std::string_view rest = text;

    // The scheme is whatever precedes the first ":" when no "/", "?" or "#" comes before it; a relative
    // path's first segment cannot hold ":", so such text must be a valid scheme.
    if (const std::size_t colon = rest.find_first_of(":/?#"); colon != std::string_view::npos && rest[colon] == ':') {
        const std::string_view scheme = rest.substr(0, colon);
        if (!isValidScheme(scheme)) return std::nullopt;
        url.scheme = std::string(scheme);
        rest.remove_prefix(colon + 1);
    }

    // The fragment goes first because it may hold "?", and the query before the authority because
    // it may hold "/". In "a#b?c" the fragment is "b?c" and there is no query.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (!isValidRun(fragment, Component::fragment)) return std::nullopt;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        const std::string_view query = rest.substr(question + 1);
        if (!isValidRun(query, Component::query)) return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // The slash stays in rest, so a path after an authority is empty or starts with "/", as
        // build() also demands.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

        // The last "@" ends the user info. An earlier one stays in the user or password, which may
        // not hold it, so "//a@b@c" fails.
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            // Only the first ":" splits: "u:p:q" gives user "u" and password "p:q".
            const std::size_t colon = userInfo.find(':');
            const std::string_view user = userInfo.substr(0, colon);
            if (!isValidRun(user, Component::user)) return std::nullopt;
            url.user = std::string(user);
            if (colon != std::string_view::npos) {
                const std::string_view password = userInfo.substr(colon + 1);
                if (!isValidRun(password, Component::password)) return std::nullopt;
                url.password = std::string(password);
            }
        }

        std::string_view host = authority;
        std::optional<std::string_view> port;
        // An IP literal has colons of its own, so the port is looked for only after the closing
        // bracket.
        if (!authority.empty() && authority.front() == '[') {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            // Any further colon falls into the port, which takes digits only, so an IPv6 address
            // without brackets fails.
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!isValidHost(host)) return std::nullopt;
        url.host = std::string(host);
        if (port) {
            // An empty port, as in "//h:", is kept as an empty string so that build() writes the
            // colon again; portNumber() gives nothing for it.
            if (!port->empty() && !portValue(*port)) return std::nullopt;
            url.port = std::string(*port);
        }
    }

    if (!isValidRun(rest, Component::path)) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

// Checks each part as parse() does, and also refuses combinations that would read back as
// different components. One failure gives nothing, not partial text.
std::optional<std::string> Url::build() const {
    std::string text;
    if (scheme) {
        if (!isValidScheme(*scheme)) return std::nullopt;
        text += *scheme;
        text += ':';
    }
    if (host) {
        if (!isValidHost(*host)) return std::nullopt;
        text += "//";
        // A password without a user is written as ":pw@", which parse() reads back with an empty
        // user.
        if (user || password) {
            if (user && !isValidRun(*user, Component::user)) return std::nullopt;
            if (user) text += *user;
            if (password) {
                if (!isValidRun(*password, Component::password)) return std::nullopt;
                text += ':';
                text += *password;
            }
            text += '@';
        }
        text += *host;
        if (port) {
            if (!port->empty() && !portValue(*port)) return std::nullopt;
            text += ':';
            text += *port;
        }
        // Without the slash the path would run into the host: "h" and "x" would join as "//hx".
        if (!path.empty() && path.front() != '/') return std::nullopt;
    } else {
        if (user || password || port) return std::nullopt;
        // With no host written, a path "//x" would read back as the host "x".
        if (path.starts_with("//")) return std::nullopt;
        if (!scheme) {
            // Without a scheme, "a:b" would read back as scheme "a" and path "b". "./a:b" passes,
            // since its first segment is ".".
            const std::string_view first = std::string_view(path).substr(0, path.find('/'));
            if (first.find(':') != std::string_view::npos) return std::nullopt;
        }
    }
    if (!isValidRun(path, Component::path)) return std::nullopt;
    text += path;
    if (query) {
        if (!isValidRun(*query, Component::query)) return std::nullopt;
        text += '?';
        text += *query;
    }
    if (fragment) {
        if (!isValidRun(*fragment, Component::fragment)) return std::nullopt;
        text += '#';
        text += *fragment;
    }
    return text;
}

std::optional<std::uint32_t> Url::portNumber() const {
    if (!port) return std::nullopt;
    return portValue(*port);
}

std::optional<std::string> Url::decodedHost() const {
    if (!host) return std::nullopt;
    std::string_view raw = *host;
    // An IP literal holds no escapes, so only the brackets go: "[::1]" gives "::1".
    if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']') return std::string(raw.substr(1, raw.size() - 2));
    return percentDecode(raw);
}

std::optional<std::vector<QueryItem>> Url::queryItems() const {
    std::vector<QueryItem> items;
    // An empty query has no items, while "a&&b" has three, the middle one with an empty name.
    if (!query || query->empty()) return items;
    std::string_view rest = *query;
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        const std::size_t equals = item.find('=');
        // Decoding comes after the split, so "a%3Db=1" gives the name "a=b" and the value "1". One
        // item that fails to decode makes the whole result nothing.
        auto name = percentDecode(item.substr(0, equals));
        if (!name) return std::nullopt;
        QueryItem decoded{std::move(*name), std::nullopt};
        // "a" has no value and "a=" has an empty one. Later "=" signs belong to the value: "a=b=c"
        // gives "b=c".
        if (equals != std::string_view::npos) {
            auto value = percentDecode(item.substr(equals + 1));
            if (!value) return std::nullopt;
            decoded.value = std::move(*value);
        }
        items.push_back(std::move(decoded));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

// The pieces are views into path, so they are valid only while this Url lives and its path is
// unchanged. An empty path gives one empty piece, and "/a/" gives "", "a" and "".
std::vector<std::string_view> Url::rawPathPieces() const {
    std::vector<std::string_view> pieces;
    std::string_view rest = path;
    while (true) {
        const std::size_t slash = rest.find('/');
        pieces.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return pieces;
}

std::optional<std::string> percentDecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    auto bytes = percentDecodeBytes(text);
    // Checked on the whole result, because one character may span several escapes: "%C3%A9" is
    // "é", while "%C3" alone gives nothing.
    if (!bytes || !text::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::string percentEncode(std::string_view text, Component component) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // "%" is escaped too, so the input must be raw text: "%20" would become "%2520".
        if (c != '%' && allows(component, c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

// Only the URL's side is folded to lower case, so an upper-case letter in the argument never
// matches.
bool hasScheme(const Url& url, std::string_view lowerCaseScheme) {
    if (!url.scheme || url.scheme->size() != lowerCaseScheme.size()) return false;
    for (std::size_t i = 0; i < lowerCaseScheme.size(); ++i) {
        if (lowerAscii((*url.scheme)[i]) != lowerCaseScheme[i]) return false;
    }
    return true;
}

}  // namespace qel::url
