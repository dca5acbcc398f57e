#pragma once
// The security boundary of user-app web views: each app is its own origin "ai-userapp://<app id>".
// Only the app's own main-frame pages may navigate, post script messages and make requests; every
// request passes the gate before a file is served or a call relayed; loads outside the origin are
// blocked by a content rule list. Refusals carry a fixed status and English message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Relay/RelayForwarding.h"
#include "Relay/RelayPath.h"
#include "platform/url/Url.h"

namespace qel {

namespace UserAppOrigin {

inline constexpr std::string_view scheme = "ai-userapp";

// "app-" and ten lower-case ASCII letters or digits: exactly 14 bytes.
bool isValidAppId(std::string_view text);
// "ai-userapp://<app id>".
std::string serialized(std::string_view appId);
// ai-userapp://<app id>/ with a route other than "/" as its fragment; nothing for an invalid identifier.
std::optional<url::Url> pageURL(std::string_view appId, const std::optional<std::string>& route);
// Scheme (any case) "ai-userapp", host exactly the identifier as written, no port, user or password.
bool isOwn(const std::optional<url::Url>& url, std::string_view appId);
// Main-frame navigations within the app only.
bool allowsNavigation(const std::optional<url::Url>& to, bool targetIsMainFrame, std::string_view appId);
bool isTrustedSender(std::string_view scheme, std::string_view host, std::int64_t port, bool isMainFrame,
                     std::string_view appId);

}  // namespace UserAppOrigin

struct UserAppTarget {
    struct Asset {
        NormalizedPath path;
        friend bool operator==(const Asset&, const Asset&) = default;
    };
    struct Call {
        std::string name;
        std::optional<std::string> query;
        friend bool operator==(const Call&, const Call&) = default;
    };
    struct Events {
        std::optional<std::string> query;
        friend bool operator==(const Events&, const Events&) = default;
    };
    std::variant<Asset, Call, Events> value;
    friend bool operator==(const UserAppTarget&, const UserAppTarget&) = default;
};

namespace UserAppRequestGate {

inline constexpr std::int64_t maxBodyBytes = 4194304;
inline constexpr std::string_view apiSegment = "api";
inline constexpr std::string_view eventsName = "events";

struct Request {
    std::string method;
    url::Url url;
    HeaderMap headers;
    std::optional<url::Url> mainDocumentURL;
    std::optional<std::string> body;
    bool hasBodyStream = false;
};

struct Refusal {
    enum class Case {
        invalidURL,
        foreignOrigin,
        notFound,
        methodNotAllowed,
        missingRelayMarker,
        bodyStream,
        missingBody,
        tooLarge,
    };
    Case kind = Case::foreignOrigin;
    RelayRequestError error = RelayRequestError::wrongOrigin;  // meaningful for invalidURL only

    int status() const;
    std::string_view message() const;
    friend bool operator==(const Refusal& a, const Refusal& b) {
        return a.kind == b.kind && (a.kind != Case::invalidURL || a.error == b.error);
    }
};

std::variant<UserAppTarget, Refusal> check(const Request& request, std::string_view appId);

}  // namespace UserAppRequestGate

namespace UserAppContentPolicy {

const std::string& contentSecurityPolicy();
// "ai-userapp.rules.v2." + the identifier.
std::string ruleListIdentifier(std::string_view appId);
// Block everything, then let the app's origin and its blob URLs through; nothing for an invalid
// identifier (the identifier goes into the filters unescaped).
std::optional<std::string> ruleList(std::string_view appId);

}  // namespace UserAppContentPolicy

}  // namespace qel
