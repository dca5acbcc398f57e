#pragma once
// The renderer page's own requests under "ai-app://renderer": the checks that keep foreign pages out
// (origin, main document, the relay marker on state-changing calls, read-only files), the mapping of a
// normalized path to a file that never leaves the renderer's folder, content types, and the page's
// content security policies. Checks answer a refusal or nothing; nothing here throws.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Relay/RelayForwarding.h"
#include "Relay/RelayPath.h"

namespace qel {

namespace RelayRequestGate {

inline constexpr std::string_view rendererOrigin = "ai-app://renderer";
inline constexpr std::string_view relayMarkerHeader = "x-ai-relay";
inline constexpr std::string_view relayMarkerValue = "1";

enum class Refusal { foreignOrigin, missingRelayMarker, methodNotAllowed };

// "GET" and "HEAD", exactly.
bool isSafe(std::string_view method);
// No "Origin", or exactly "ai-app://renderer".
std::optional<Refusal> checkOrigin(const HeaderMap& headers);
// No main document, or one of the renderer page: scheme "ai-app", host "renderer" as written, no port
// or user. Path, query and fragment are not looked at.
std::optional<Refusal> checkDocument(const std::optional<url::Url>& mainDocument);
// A state-changing call carries "x-ai-relay: 1" (horizontal white space around the 1 allowed).
std::optional<Refusal> checkAPI(std::string_view method, const HeaderMap& headers);
// Files are only read.
std::optional<Refusal> checkAsset(std::string_view method);
// The marker test shared with the user-app gate.
bool hasRelayMarker(const HeaderMap& headers);

}  // namespace RelayRequestGate

// Paths of the renderer's folder. The root has "." and ".." removed and links resolved when made; a
// resolved file must lie strictly inside it and be a regular file. Hidden segments are never served.
class StaticFileResolver {
public:
    static constexpr std::string_view indexFile = "index.html";

    // Nothing when the root cannot be resolved.
    static std::optional<StaticFileResolver> make(const std::string& root);
    const std::string& root() const { return root_; }

    // The file to serve, or nothing; "/" stands for index.html. Reads the file system at the call.
    std::optional<std::string> resolve(const NormalizedPath& path) const;

private:
    std::string root_;
};

namespace RendererMIMEType {

inline constexpr std::string_view fallback = "application/octet-stream";

const std::map<std::string, std::string, std::less<>>& table();
// By the lower-cased text after the last "." (not a leading one).
std::string forFile(std::string_view name);
// The media type before any ";" is text/html, ignoring case and horizontal white space.
bool isHTML(const std::optional<std::string>& contentType);

}  // namespace RendererMIMEType

namespace ContentSecurityPolicy {

// The eleven directives of the renderer page, with extra script and connect sources after 'self'.
std::string build(const std::vector<std::string>& scriptExtras, const std::vector<std::string>& connectExtras);
// No inline or evaluated script; only task views may be framed; nothing may frame the page.
const std::string& production();
// "'sha256-<base64 of the SHA-256 of the exact script bytes>'".
std::string hashSource(std::string_view inlineScript);

}  // namespace ContentSecurityPolicy

}  // namespace qel
