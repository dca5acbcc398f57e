/*
 * Turns a URL into checked, decoded path segments and sorts it into a service call or a page file.
 * For a renderer request, classify has the origin checked first, then the path is split at "/" and
 * each piece decoded and checked; the first error found is handed up unchanged. Splitting comes
 * before decoding, so an escape can never add a separator. Encoding goes the other way and
 * rebuilds a path from decoded segments.
 */
#include "Relay/RelayPath.h"

#include "platform/text/Text.h"

namespace qel {

namespace {

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" is missing because decodeSegment handles it before asking here. The query set below adds
// "%", "/" and "?".
bool isSegmentMark(unsigned char c) {
    constexpr std::string_view marks = "!$&'()*+,-.:;=@_~";
    return marks.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isQueryMark(unsigned char c) {
    constexpr std::string_view marks = "!$%&'()*+,-./:;=?@_~";
    return marks.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// The result may be spelled differently from the path that was normalized: "/a:b" comes back as
// "/a%3Ab", which decodes to the same segment.
std::string NormalizedPath::encoded() const {
    if (segments.empty()) return "/";
    std::string out;
    for (const auto& s : segments) {
        out += '/';
        out += RelayPath::encodeSegment(s);
    }
    return out;
}

namespace RelayPath {

RelayResult<std::string> decodeSegment(std::string_view raw) {
    if (raw.empty()) return RelayRequestError::emptySegment;
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '%') {
            // Keeps the two digit reads inside the view: in "ab%4" only 2 bytes remain at i = 2,
            // so the escape is malformed.
            if (raw.size() - i < 3) return RelayRequestError::malformedEscape;
            const int hi = hexValue(static_cast<unsigned char>(raw[i + 1]));
            const int lo = hexValue(static_cast<unsigned char>(raw[i + 2]));
            if (hi < 0 || lo < 0) return RelayRequestError::malformedEscape;
            const auto byte = static_cast<unsigned char>(hi * 16 + lo);
            // Refusing an escaped "%" stops double encoding: "%252F" decodes its first escape to
            // 0x25 and is refused, so no later decoder can find a "/" in it.
            if (byte == '%' || byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F) {
                return RelayRequestError::forbiddenEscape;
            }
            out += static_cast<char>(byte);
            i += 3;
        } else if (isAlnum(c) || isSegmentMark(c)) {
            out += static_cast<char>(c);
            ++i;
        } else {
            return RelayRequestError::forbiddenCharacter;
        }
    }
    // Checked on the finished text, because one character may span several escapes, as "%C3%A9"
    // does.
    if (!text::isValidUtf8(out)) return RelayRequestError::invalidUTF8;
    // Comes after decoding so that "%2E%2E" is caught as well as "..".
    if (out == "." || out == "..") return RelayRequestError::dotSegment;
    return out;
}

RelayResult<NormalizedPath> normalize(std::string_view encodedPath) {
    // Measured before decoding: 4096 bytes pass, 4097 do not.
    if (encodedPath.size() > maxLength) return RelayRequestError::tooLong;
    if (encodedPath.empty() || encodedPath.front() != '/') return RelayRequestError::notAbsolute;
    NormalizedPath path;
    // Without this exit the empty rest would be refused as an empty segment.
    if (encodedPath.size() == 1) return path;
    std::string_view rest = encodedPath.substr(1);
    while (true) {
        const auto slash = rest.find('/');
        auto decoded = decodeSegment(rest.substr(0, slash));
        if (auto* e = std::get_if<RelayRequestError>(&decoded)) return *e;
        path.segments.push_back(std::move(std::get<std::string>(decoded)));
        if (slash == std::string_view::npos) break;
        // After a trailing slash rest is empty, and the next round refuses it: "/a/" gives
        // emptySegment, as does "/a//b".
        rest = rest.substr(slash + 1);
    }
    return path;
}

std::string encodeSegment(std::string_view segment) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (char ch : segment) {
        // The index arithmetic below needs an unsigned byte: 0xC3 gives digits 12 and 3, so "%C3".
        // A negative char would index before the table.
        const auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

RelayResult<NormalizedPath> normalizedPath(const url::Url& url, std::string_view scheme, std::string_view host) {
    if (!url.scheme || *url.scheme != scheme) return RelayRequestError::wrongOrigin;
    if (!url.host || *url.host != host) return RelayRequestError::wrongOrigin;
    if (url.user || url.password || url.port) return RelayRequestError::wrongOrigin;
    return normalize(url.path);
}

RelayResult<std::optional<std::string>> query(const url::Url& url) {
    // No query and an empty query stay distinct: the first gives no value, the second an empty
    // string.
    if (!url.query) return std::optional<std::string>();
    if (!isAllowedQuery(*url.query)) return RelayRequestError::forbiddenQuery;
    return std::optional<std::string>(*url.query);
}

RelayResult<RelayTarget> classify(const url::Url& url) {
    auto path = normalizedPath(url, scheme, host);
    if (auto* e = std::get_if<RelayRequestError>(&path)) return *e;
    // Built in place: moving a target that holds an optional into the result trips a false
    // maybe-uninitialized warning of GCC 12 under the sanitizers.
    RelayResult<RelayTarget> out(std::in_place_type<RelayTarget>);
    auto& target = std::get<RelayTarget>(out);
    auto& p = std::get<NormalizedPath>(path);
    // Compares the decoded segment exactly: "/%761/x" is a service call, while "/V1/x", "/v10" and
    // "/" are files.
    if (p.segments.empty() || p.segments.front() != "v1") {
        target.value.emplace<RelayTarget::Asset>().path = std::move(p);
        return out;
    }
    auto q = query(url);
    if (auto* e = std::get_if<RelayRequestError>(&q)) return *e;
    auto& api = target.value.emplace<RelayTarget::Api>();
    api.path = std::move(p);
    api.query = std::move(std::get<std::optional<std::string>>(q));
    return out;
}

bool isAllowedQuery(std::string_view query) {
    for (char ch : query) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isAlnum(c) && !isQueryMark(c)) return false;
    }
    return true;
}

}  // namespace RelayPath

}  // namespace qel
