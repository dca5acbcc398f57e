#include "Bridge/RendererOrigin.h"

#include <string>

#include "Views/ViewOrigin.h"

namespace qel::RendererOrigin {

url::Url pageURL(std::optional<std::string_view> fragment) {
    // Built by emplacing and appending: assigning short texts here trips a false -Wrestrict in GCC 12.
    url::Url out;
    out.scheme.emplace(scheme);
    out.host.emplace(host);
    out.path.push_back('/');
    if (fragment) {
        if (url::isValid(*fragment, url::Component::fragment)) {
            out.fragment.emplace(*fragment);
        } else {
            out.fragment.emplace(url::percentEncode(*fragment, url::Component::fragment));
        }
    }
    return out;
}

bool allowsNavigation(const std::optional<url::Url>& to, NavigationTarget target) {
    if (!to) return false;
    switch (target) {
    case NavigationTarget::mainFrame:
        // An empty port ("renderer:") or empty user information ("@renderer") is still written: refused.
        return url::hasScheme(*to, scheme) && to->host == host && !to->port && !to->user && !to->password;
    case NavigationTarget::subframe:
        return ViewOrigin::document(to).has_value();
    case NavigationTarget::newWindow:
        return false;
    }
    return false;
}

bool isTrustedSender(std::string_view senderScheme, std::string_view senderHost, std::int64_t port, bool isMainFrame) {
    return isMainFrame && senderScheme == scheme && senderHost == host && port == 0;
}

}  // namespace qel::RendererOrigin
