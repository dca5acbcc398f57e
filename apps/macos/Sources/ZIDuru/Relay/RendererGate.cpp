/*
 * Decides which renderer requests may go on, finds the file for a path, names its content type and
 * builds the page's security policies. Each check answers one question by itself, so passing one
 * says nothing about the others and a caller has to combine them. A resolver can only be had with
 * a resolved root, which its later path comparisons depend on. The type table and the production
 * policy are built on first use and then shared unchanged.
 */
#include "Relay/RendererGate.h"

#include <sys/stat.h>

#include "platform/crypto/Crypto.h"
#include "platform/files/Files.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace RelayRequestGate {

// Method names are case-sensitive, so "get" needs the marker in checkAPI and is refused by
// checkAsset.
bool isSafe(std::string_view method) { return method == "GET" || method == "HEAD"; }

bool hasRelayMarker(const HeaderMap& headers) {
    auto marker = value(relayMarkerHeader, headers);
    return marker && trimmedHorizontal(*marker) == relayMarkerValue;
}

std::optional<Refusal> checkOrigin(const HeaderMap& headers) {
    auto origin = value("Origin", headers);
    // A request without Origin passes, but the literal value "null" is refused like a foreign one.
    if (!origin || *origin == rendererOrigin) return std::nullopt;
    return Refusal::foreignOrigin;
}

std::optional<Refusal> checkDocument(const std::optional<url::Url>& mainDocument) {
    if (!mainDocument) return std::nullopt;
    const url::Url& u = *mainDocument;
    // A missing scheme or host compares unequal to the expected text, so such a document is
    // refused too.
    if (u.scheme != RelayPath::scheme || u.host != RelayPath::host || u.port || u.user) return Refusal::foreignOrigin;
    return std::nullopt;
}

std::optional<Refusal> checkAPI(std::string_view method, const HeaderMap& headers) {
    if (isSafe(method) || hasRelayMarker(headers)) return std::nullopt;
    return Refusal::missingRelayMarker;
}

std::optional<Refusal> checkAsset(std::string_view method) {
    if (isSafe(method)) return std::nullopt;
    return Refusal::methodNotAllowed;
}

}  // namespace RelayRequestGate

namespace {

// Leading, doubled and trailing slashes give no component: "/a//b/" yields "a" and "b". The views
// point into the argument, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < path.size()) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

std::optional<StaticFileResolver> StaticFileResolver::make(const std::string& root) {
    // resolve compares fully resolved paths with this root. An unresolved root such as "/tmp", a
    // link to "/private/tmp" on macOS, would match none of its own files.
    auto resolved = files::realPath(root);
    if (!resolved) return std::nullopt;
    StaticFileResolver r;
    r.root_ = std::move(*resolved);
    return r;
}

std::optional<std::string> StaticFileResolver::resolve(const NormalizedPath& path) const {
    std::vector<std::string> segments = path.segments;
    if (segments.empty()) segments.emplace_back(indexFile);
    std::string joined = root_;
    for (const auto& s : segments) {
        // Besides hidden names this refuses "." and ".." in a path that was built by hand rather
        // than normalized.
        if (s.starts_with('.')) return std::nullopt;
        // Segments of a NormalizedPath hold no "/" and no NUL; a bare constructed one is refused here.
        if (s.empty() || s.find('/') != std::string::npos || s.find('\0') != std::string::npos) return std::nullopt;
        // Adds no second slash when the root is "/" itself.
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += s;
    }
    // Links are followed before the containment test, so a link inside the folder that leads out
    // of it is judged by its target.
    auto resolved = files::realPath(joined);
    if (!resolved) return std::nullopt;
    const auto rootParts = components(root_);
    const auto parts = components(*resolved);
    // A file strictly inside has more components than the root; this also keeps parts[i] below in
    // range.
    if (parts.size() <= rootParts.size()) return std::nullopt;
    // Compares whole components, not a text prefix: with root "/a/web", the path "/a/web2/x"
    // starts with the same text but fails at "web2".
    for (std::size_t i = 0; i < rootParts.size(); ++i) {
        if (parts[i] != rootParts[i]) return std::nullopt;
    }
    struct stat st {};
    // Only regular files pass, so a request for a folder gets nothing, not that folder's index.
    if (::stat(resolved->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return resolved;
}

namespace RendererMIMEType {

// Keys must be lower case, since forFile lower-cases the extension before it looks here.
const std::map<std::string, std::string, std::less<>>& table() {
    static const std::map<std::string, std::string, std::less<>> types{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"map", "application/json; charset=utf-8"},
        {"webmanifest", "application/manifest+json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
    };
    return types;
}

std::string forFile(std::string_view name) {
    const auto dot = name.rfind('.');
    // ".html" has its only dot at 0 and gets the fallback. "app.js.map" is looked up as "map", and
    // a name ending in a dot finds no entry.
    if (dot == std::string_view::npos || dot == 0) return std::string(fallback);
    const std::string extension = text::lowercased(name.substr(dot + 1));
    auto it = table().find(extension);
    return it == table().end() ? std::string(fallback) : it->second;
}

bool isHTML(const std::optional<std::string>& contentType) {
    return contentType && RelayRequestGate::mediaType(*contentType) == "text/html";
}

}  // namespace RendererMIMEType

namespace ContentSecurityPolicy {

// Extras are inserted as given, so each must be a single source; one holding ";" would start a new
// directive.
std::string build(const std::vector<std::string>& scriptExtras, const std::vector<std::string>& connectExtras) {
    auto join = [](std::vector<std::string> sources, const std::vector<std::string>& extras) {
        sources.insert(sources.end(), extras.begin(), extras.end());
        std::string out;
        // The leading space also separates the directive's name from its first source, as in
        // "script-src 'self'".
        for (const auto& s : sources) out += " " + s;
        return out;
    };
    // base-uri, form-action and frame-ancestors do not fall back to default-src, so leaving one
    // out would lift that limit.
    const std::pair<std::string, std::string> directives[] = {
        {"default-src", join({"'self'"}, {})},
        {"script-src", join({"'self'"}, scriptExtras)},
        {"style-src", join({"'self'", "'unsafe-inline'"}, {})},
        {"img-src", join({"'self'", "data:", "blob:"}, {})},
        {"font-src", join({"'self'"}, {})},
        {"connect-src", join({"'self'"}, connectExtras)},
        {"object-src", join({"'none'"}, {})},
        {"base-uri", join({"'self'"}, {})},
        {"form-action", join({"'self'"}, {})},
        {"frame-src", join({"ai-view:"}, {})},
        {"frame-ancestors", join({"'none'"}, {})},
    };
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name + sources;
    }
    return out;
}

const std::string& production() {
    static const std::string policy = build({}, {});
    return policy;
}

std::string hashSource(std::string_view inlineScript) {
    // The browser hashes the script as it stands in the page, so a change of even one space there
    // needs a new hash.
    const auto digest = crypto::sha256(inlineScript);
    const std::string_view bytes(reinterpret_cast<const char*>(digest.data()), digest.size());
    return "'sha256-" + crypto::base64Encode(bytes) + "'";
}

}  // namespace ContentSecurityPolicy

}  // namespace qel
