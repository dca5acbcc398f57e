#pragma once
// A development build's renderer comes from a loopback development server with hot module
// replacement. The shell accepts only a loopback server, proxies only the server's few special paths
// and query keys that the page needs (never its file-serving forms), and admits the refresh preamble
// and the server's WebSocket in the page's policy. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Relay/RelayPath.h"
#include "platform/url/Url.h"

namespace qel {

struct DevServerOrigin {
    std::string host;  // "127.0.0.1", "localhost" or "::1" (no brackets)
    std::int64_t port = 0;

    // An http URL with a loopback host, an explicit port, no user information, query or fragment, and
    // an empty or "/" path; nothing otherwise.
    static std::optional<DevServerOrigin> fromURL(const url::Url& url);
    // Nothing unless host is one of the three loopback names and port lies in 1 to 65535.
    static std::optional<DevServerOrigin> make(std::string host, std::int64_t port);

    std::string authority() const;  // host:port, an IPv6 host in brackets
    std::string httpOrigin() const { return "http://" + authority(); }
    std::string webSocketOrigin() const { return "ws://" + authority(); }
    friend bool operator==(const DevServerOrigin&, const DevServerOrigin&) = default;
};

namespace DevProxyRule {

inline constexpr std::string_view openInEditorSegment = "__open_in_editor";

enum class Refusal { specialPrefix, query };

// The query to forward (none for no or an empty query), or why the request may not be proxied.
std::variant<std::optional<std::string>, Refusal> check(const NormalizedPath& path,
                                                        const std::optional<std::string>& rawQuery);

}  // namespace DevProxyRule

namespace ContentSecurityPolicy {

// The development page's inline script, byte for byte (161 bytes).
inline constexpr std::string_view reactRefreshPreamble =
    "import { injectIntoGlobalHook } from \"/@react-refresh\";\n"
    "injectIntoGlobalHook(window);\n"
    "window.$RefreshReg$ = () => {};\n"
    "window.$RefreshSig$ = () => (type) => type;";

// The production policy with the preamble's hash after 'self' in script-src and the server's
// WebSocket origin after 'self' in connect-src.
std::string development(const DevServerOrigin& hmr);

}  // namespace ContentSecurityPolicy

}  // namespace qel
