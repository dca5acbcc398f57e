/*
 * Decides which dev server origins and which proxied requests are accepted, from fixed lists.
 * fromURL narrows a URL to host and port and leaves the final word to make, which admits loopback
 * hosts and a valid port. A request goes to check, which looks at the first path segment, then at
 * each query parameter, then at combinations of parameters, and returns either a refusal or the
 * raw query unchanged. The development content policy is built from the same origin type.
 */
#include "Relay/DevServerRules.h"

#include <set>
#include <vector>

#include "Relay/RendererGate.h"

namespace qel {

std::optional<DevServerOrigin> DevServerOrigin::make(std::string host, std::int64_t port) {
    if (host != "127.0.0.1" && host != "localhost" && host != "::1") return std::nullopt;
    if (port < 1 || port > 65535) return std::nullopt;
    return DevServerOrigin{std::move(host), port};
}

std::optional<DevServerOrigin> DevServerOrigin::fromURL(const url::Url& url) {
    if (url.scheme != "http") return std::nullopt;
    const auto host = url.decodedHost();
    const auto port = url.portNumber();
    if (!host || !port) return std::nullopt;
    if (url.user || url.password || url.query || url.fragment) return std::nullopt;
    if (!url.path.empty() && url.path != "/") return std::nullopt;
    return make(*host, *port);
}

std::string DevServerOrigin::authority() const {
    const std::string p = std::to_string(port);
    // An IPv6 host needs brackets to keep its colons apart from the port: ::1 with port 5173 gives
    // [::1]:5173.
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
    return host + ":" + p;
}

namespace {

using Refusal = DevProxyRule::Refusal;
using Answer = std::variant<std::optional<std::string>, Refusal>;

std::vector<std::string_view> splitAll(std::string_view text, char at) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto p = text.find(at, start);
        // Empty pieces are kept, so a&&b yields three parts and the empty one is refused by both
        // callers.
        out.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

bool allDigits(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool allAlnum(std::string_view s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

bool isAllowed(std::string_view parameter) {
    const auto eq = parameter.find('=');
    const std::string_view key = parameter.substr(0, eq);
    // These are bare flags: import passes, import= does not.
    if (key == "import" || key == "url" || key == "no-inline" || key == "worker_file") return eq == std::string_view::npos;
    if (eq == std::string_view::npos) return false;
    const std::string_view value = parameter.substr(eq + 1);
    if (key == "type") return value == "module";
    if (key == "t") return allDigits(value, 1, 20);
    if (key == "v") return allAlnum(value, 1, 64);
    return false;
}

Answer checkOpenInEditor(const std::optional<std::string>& rawQuery) {
    if (!rawQuery || rawQuery->empty()) return Refusal::query;
    std::set<std::string_view> seen;
    for (std::string_view parameter : splitAll(*rawQuery, '&')) {
        const auto eq = parameter.find('=');
        if (eq == std::string_view::npos || eq + 1 == parameter.size()) return Refusal::query;
        const std::string_view key = parameter.substr(0, eq);
        const std::string_view value = parameter.substr(eq + 1);
        if (key != "file" && key != "line" && key != "col" && key != "editor") return Refusal::query;
        // insert reports false for a key already seen, so line=1&line=2 is refused.
        if (!seen.insert(key).second) return Refusal::query;
        if ((key == "line" || key == "col") && !allDigits(value, 1, 10)) return Refusal::query;
    }
    return std::optional<std::string>(*rawQuery);
}

}  // namespace

Answer DevProxyRule::check(const NormalizedPath& path, const std::optional<std::string>& rawQuery) {
    const auto& s = path.segments;
    if (s.size() == 1 && s[0] == openInEditorSegment) return checkOpenInEditor(rawQuery);
    if (!s.empty() && s[0].starts_with('@')) {
        const std::string& prefix = s[0];
        if (prefix != "@vite" && prefix != "@fs" && prefix != "@id" && prefix != "@react-refresh") {
            return Refusal::specialPrefix;
        }
        // @fs needs a path after it, while @react-refresh must stand alone.
        if (prefix == "@fs" && s.size() < 2) return Refusal::specialPrefix;
        if (prefix == "@react-refresh" && s.size() != 1) return Refusal::specialPrefix;
    }
    // An absent and an empty query both pass as none.
    if (!rawQuery || rawQuery->empty()) return std::optional<std::string>();
    std::vector<std::string_view> workerKeys;
    std::set<std::string_view> flags;
    for (std::string_view parameter : splitAll(*rawQuery, '&')) {
        if (!isAllowed(parameter)) return Refusal::query;
        const auto eq = parameter.find('=');
        const std::string_view key = parameter.substr(0, eq);
        if (key == "worker_file" || key == "type") workerKeys.push_back(key);
        if (eq == std::string_view::npos) flags.insert(key);
    }
    // Checked after the loop, so url and import may come in either order.
    if (flags.contains("url") && !flags.contains("import")) return Refusal::query;
    // The two worker keys come together, once each and in this order, with other parameters
    // allowed between: worker_file&v=1&type=module passes, type=module alone does not.
    if (!workerKeys.empty() &&
        !(workerKeys.size() == 2 && workerKeys[0] == "worker_file" && workerKeys[1] == "type")) {
        return Refusal::query;
    }
    return std::optional<std::string>(*rawQuery);
}

std::string ContentSecurityPolicy::development(const DevServerOrigin& hmr) {
    // A CSP hash source matches only the exact text it was computed from, so the page must carry
    // this preamble unchanged.
    return build({hashSource(reactRefreshPreamble)}, {hmr.webSocketOrigin()});
}

}  // namespace qel
