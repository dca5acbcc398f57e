/*
 * Decides whether a page, script message or request belongs to one app's origin, and limits what
 * such a page can load. A request passes through check in a fixed order: Origin header, main
 * document, URL, then route and method, and for calls the marker and body. The first failing test
 * chooses the refusal, which maps to an HTTP status and a message; otherwise the result names an
 * asset, a call or the events route. The content policy and rule list apply the same origin to
 * loads.
 */
#include "UserApps/UserAppOrigin.h"

#include "Relay/RendererGate.h"
#include "platform/json/Writer.h"
#include "platform/text/Text.h"

namespace qel {

namespace UserAppOrigin {

bool isValidAppId(std::string_view text) {
    // Testing the length first guarantees that exactly ten characters remain after the prefix:
    // app-abc1234567 passes, app-ABC1234567 does not.
    if (text.size() != 14 || !text.starts_with("app-")) return false;
    for (char c : text.substr(4)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// There is no trailing slash, which is the form an Origin header has; the identifier is not
// validated here.
std::string serialized(std::string_view appId) { return std::string(scheme) + "://" + std::string(appId); }

std::optional<url::Url> pageURL(std::string_view appId, const std::optional<std::string>& route) {
    if (!isValidAppId(appId)) return std::nullopt;
    url::Url u;
    u.scheme = std::string(scheme);
    u.host = std::string(appId);
    u.path = "/";
    // The route lives in the fragment, so the path stays "/" for every route. An absent route and
    // "/" give the same URL.
    if (route && *route != "/") u.fragment = url::percentEncode(*route, url::Component::fragment);
    return u;
}

bool isOwn(const std::optional<url::Url>& url, std::string_view appId) {
    if (!url) return false;
    // The scheme check ignores case but the host comparison does not, so the host has to match the
    // identifier byte for byte.
    return url::hasScheme(*url, scheme) && url->host == appId && !url->port && !url->user && !url->password;
}

bool allowsNavigation(const std::optional<url::Url>& to, bool targetIsMainFrame, std::string_view appId) {
    return targetIsMainFrame && isOwn(to, appId);
}

bool isTrustedSender(std::string_view senderScheme, std::string_view host, std::int64_t port, bool isMainFrame,
                     std::string_view appId) {
    // The port is a plain number here, and 0 plays the part that an absent port plays in isOwn.
    return isMainFrame && senderScheme == scheme && host == appId && port == 0;
}

}  // namespace UserAppOrigin

namespace UserAppRequestGate {

namespace {

using C = Refusal::Case;

// The error is only a filler: equality ignores it for every kind except invalidURL, which is
// therefore built directly in check.
Refusal refuse(C c) { return Refusal{c, RelayRequestError::wrongOrigin}; }

// Used only when no body bytes arrived. A declared type of multipart/form-data or
// application/octet-stream then means that content was expected, and the call is refused instead
// of being passed on empty.
bool expectsBytes(const HeaderMap& headers) {
    auto type = RelayRequestGate::value("Content-Type", headers);
    if (!type) return false;
    const std::string media = RelayRequestGate::mediaType(*type);
    return media.starts_with("multipart/") || media == "application/octet-stream";
}

std::optional<Refusal> checkCall(const Request& r) {
    if (!RelayRequestGate::hasRelayMarker(r.headers)) return refuse(C::missingRelayMarker);
    if (r.hasBodyStream) return refuse(C::bodyStream);
    if (r.body && !r.body->empty()) {
        // The limit is inclusive: 4194304 bytes pass and 4194305 are refused.
        if (r.body->size() > static_cast<std::size_t>(maxBodyBytes)) return refuse(C::tooLarge);
        return std::nullopt;
    }
    if (expectsBytes(r.headers)) return refuse(C::missingBody);
    return std::nullopt;
}

}  // namespace

int Refusal::status() const {
    switch (kind) {
    case C::notFound: return 404;
    case C::methodNotAllowed: return 405;
    case C::bodyStream:
    case C::missingBody: return 400;
    case C::tooLarge: return 413;
    // Covers invalidURL, foreignOrigin and missingRelayMarker. A newly added case also ends up as
    // 403 unless it is listed above.
    default: return 403;
    }
}

std::string_view Refusal::message() const {
    switch (kind) {
    case C::invalidURL: return "The request URL is not allowed.";
    case C::foreignOrigin: return "Requests from other origins are refused.";
    case C::notFound: return "No such API route. Call POST /api/<name> or GET /api/events.";
    case C::methodNotAllowed: return "This method is not allowed for this path.";
    case C::missingRelayMarker: return "API calls need the x-ai-relay: 1 header.";
    case C::bodyStream: return "Send request bodies as bytes or text, not streams.";
    case C::missingBody: return "The body arrived empty. Send ArrayBuffer or Uint8Array, not Blob or File.";
    case C::tooLarge: return "The request body is larger than 4 MiB.";
    }
    return "";
}

std::variant<UserAppTarget, Refusal> check(const Request& r, std::string_view appId) {
    // A missing Origin header is accepted at this point; the main document check below still
    // applies to such requests.
    if (auto origin = RelayRequestGate::value("Origin", r.headers);
        origin && *origin != UserAppOrigin::serialized(appId)) {
        return refuse(C::foreignOrigin);
    }
    if (!UserAppOrigin::isOwn(r.mainDocumentURL, appId)) return refuse(C::foreignOrigin);
    auto normalized = RelayPath::normalizedPath(r.url, UserAppOrigin::scheme, appId);
    if (auto* e = std::get_if<RelayRequestError>(&normalized)) {
        // A wrong origin found while normalizing is reported like the other origin failures; other
        // errors keep their cause in the refusal.
        if (*e == RelayRequestError::wrongOrigin) return refuse(C::foreignOrigin);
        return Refusal{C::invalidURL, *e};
    }
    auto& path = std::get<NormalizedPath>(normalized);
    // The root path has no segments and counts as an asset, so the emptiness test must precede
    // front(). Assets accept only the methods that isSafe allows.
    if (path.segments.empty() || path.segments.front() != apiSegment) {
        if (!RelayRequestGate::isSafe(r.method)) return refuse(C::methodNotAllowed);
        return UserAppTarget{UserAppTarget::Asset{std::move(path)}};
    }
    // Exactly one name must follow "api": /api and /api/a/b are both not found, while /api/notes
    // goes on.
    if (path.segments.size() != 2) return refuse(C::notFound);
    auto q = RelayPath::query(r.url);
    if (std::holds_alternative<RelayRequestError>(q)) return Refusal{C::invalidURL, RelayRequestError::forbiddenQuery};
    auto query = std::get<std::optional<std::string>>(std::move(q));
    const std::string& name = path.segments[1];
    if (r.method == "GET") {
        // GET is reserved for the events route, so GET /api/notes gets 405 rather than 404.
        if (name != eventsName) return refuse(C::methodNotAllowed);
        return UserAppTarget{UserAppTarget::Events{std::move(query)}};
    }
    // The name events is not special for POST: it becomes an ordinary call.
    if (r.method == "POST") {
        if (auto refusal = checkCall(r)) return *refusal;
        return UserAppTarget{UserAppTarget::Call{name, std::move(query)}};
    }
    return refuse(C::methodNotAllowed);
}

}  // namespace UserAppRequestGate

namespace UserAppContentPolicy {

const std::string& contentSecurityPolicy() {
    // Types without their own directive fall back to default-src, the app's origin. Inline styles
    // are allowed but inline scripts are not.
    static const std::string policy =
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
        "font-src 'self' data:; connect-src 'self'; frame-src 'none'; form-action 'none'; base-uri 'none'; "
        "object-src 'none'";
    return policy;
}

std::string ruleListIdentifier(std::string_view appId) { return "ai-userapp.rules.v2." + std::string(appId); }

std::optional<std::string> ruleList(std::string_view appId) {
    // The identifier becomes part of a regular expression below; a valid one contains no character
    // with a special meaning there.
    if (!UserAppOrigin::isValidAppId(appId)) return std::nullopt;
    const std::string origin = UserAppOrigin::serialized(appId);
    json::Writer w;
    auto rule = [&](const std::string& filter, std::string_view action) {
        w.beginObject();
        w.key("trigger");
        w.beginObject();
        w.key("url-filter");
        w.string(filter);
        w.endObject();
        w.key("action");
        w.beginObject();
        w.key("type");
        w.string(action);
        w.endObject();
        w.endObject();
    };
    w.beginArray();
    // The block rule has to come first, because ignore-previous-rules cancels only the rules
    // before it.
    rule(".*", "block");
    // The anchor and the final slash pin the whole origin, so a longer host that merely begins
    // with this identifier does not match.
    rule("^" + origin + "/", "ignore-previous-rules");
    rule("^blob:" + origin + "/", "ignore-previous-rules");
    w.endArray();
    return w.take();
}

}  // namespace UserAppContentPolicy

}  // namespace qel
