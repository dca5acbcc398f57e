/*
 * Builds and parses the links that open an app, optionally at a route, or the panel, and checks
 * the identifiers they carry. url and parse apply the same app id and route tests, so a link that
 * breaks a rule is refused on both sides. The file also splits a widget selection's id into its
 * two parts and composes a plain branded view.
 */
#include "Links/WidgetLink.h"

#include "Folder/BundleInfo.h"
#include "UserApps/UserAppOrigin.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/url/Url.h"

namespace qel {

std::optional<std::string> WidgetLink::scheme(const BundleInfo& info) { return info.string(schemeKey); }

std::optional<std::string> WidgetLink::mainBundleScheme() { return scheme(BundleInfo::main()); }

// The length limit counts bytes, not characters. "/" alone passes, while an empty route fails for
// lack of the leading slash.
bool WidgetLink::isValidRoute(std::string_view route) {
    if (!route.starts_with('/') || route.size() > maxRouteLength) return false;
    // Whitespace is tested on decoded scalars because a space outside ASCII takes several bytes
    // and a byte test would miss it.
    for (char32_t scalar : text::toScalars(route)) {
        if (text::isWhitespaceOrNewline(scalar)) return false;
    }
    return true;
}

std::optional<std::string> WidgetLink::url(std::string_view scheme, std::string_view appId,
                                           const std::optional<std::string>& route) {
    if (!UserAppOrigin::isValidAppId(appId)) return std::nullopt;
    url::Url link;
    link.scheme = std::string(scheme);
    link.host = std::string(host);
    link.path = "/" + std::string(appId);
    if (route) {
        if (!isValidRoute(*route)) return std::nullopt;
        // Encoding keeps the route one value: a raw "&" in "/a?x=1&y=2" would split it into two
        // query items, which parse refuses.
        link.query = "route=" + url::percentEncode(*route, url::Component::queryItem);
    }
    return link.build();
}

std::optional<std::string> WidgetLink::panelURL(std::string_view scheme) {
    url::Url link;
    link.scheme = std::string(scheme);
    link.host = std::string(panelHost);
    return link.build();
}

// The panel host is tested first because its link has no app id and allows no query. An app link
// needs a path of exactly "/<appId>" and at most one query item. As in FinderHandoff::matches,
// `scheme` must be lower case.
std::optional<WidgetLink::Target> WidgetLink::parse(std::string_view text, std::string_view scheme) {
    auto link = url::Url::parse(text);
    if (!link || !link->scheme || text::lowercased(*link->scheme) != scheme) return std::nullopt;
    if (link->user || link->password || link->port || link->fragment) return std::nullopt;
    if (link->host == panelHost) {
        if (!(link->path.empty() || link->path == "/") || link->query) return std::nullopt;
        return Target::panel();
    }
    if (link->host != host) return std::nullopt;
    const auto pieces = link->rawPathPieces();
    if (pieces.size() != 2 || !pieces[0].empty()) return std::nullopt;
    const std::string appId(pieces[1]);
    if (!UserAppOrigin::isValidAppId(appId)) return std::nullopt;
    auto items = link->queryItems();
    if (!items) return std::nullopt;
    // No query items means the app without a route. Otherwise the single item must be a valid
    // "route", and an unknown name refuses the link instead of being ignored.
    if (items->empty()) return Target::app(appId, std::nullopt);
    if (items->size() != 1) return std::nullopt;
    const url::QueryItem& item = items->front();
    if (item.name != "route" || !item.value || !isValidRoute(*item.value)) return std::nullopt;
    return Target::app(appId, *item.value);
}

// The length test precedes id[0], which an empty id does not have. "a-1" passes; "1a" and "A1"
// fail.
bool WidgetSelection::isValidWidgetId(std::string_view id) {
    if (id.empty() || id.size() > 32 || id[0] < 'a' || id[0] > 'z') return false;
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// Exactly one slash is required: "notes/today" splits at 5 into "notes" and "today", while "a/b/c"
// is refused. Both halves must then pass their own test.
std::optional<WidgetSelection> WidgetSelection::fromId(std::string_view id) {
    const auto slash = id.find('/');
    if (slash == std::string_view::npos || id.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view appId = id.substr(0, slash);
    const std::string_view widgetId = id.substr(slash + 1);
    if (!UserAppOrigin::isValidAppId(appId) || !isValidWidgetId(widgetId)) return std::nullopt;
    return WidgetSelection{std::string(appId), std::string(widgetId)};
}

// Needs only the two texts and the family, no snapshot. The spacer sits between the symbol and the
// texts, and the small family gets a 28 symbol where the others get 34.
WidgetNode WidgetStandIn::branded(std::string appName, std::string title, WidgetFamily family) {
    const double symbolSize = family == WidgetFamily::systemSmall ? 28 : 34;
    std::vector<WidgetNode> children;
    children.push_back({WidgetNode::Symbol{"app.fill", symbolSize, WidgetColor::accent}});
    children.push_back({WidgetNode::Spacer{0.0}});
    children.push_back({WidgetNode::Text{std::move(appName), WidgetTextStyle::headline, std::nullopt, std::nullopt, 1}});
    children.push_back(
        {WidgetNode::Text{std::move(title), WidgetTextStyle::footnote, std::nullopt, WidgetColor::secondary, 2}});
    return {WidgetNode::Vstack{WidgetVstackAlignment::leading, std::move(children), 2.0, std::nullopt, std::nullopt}};
}

}  // namespace qel
