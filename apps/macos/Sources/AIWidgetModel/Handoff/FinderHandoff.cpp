/*
 * Builds the link that announces a file hand-off and recognises it again on arrival, both around
 * the same fixed host.
 */
#include "Handoff/FinderHandoff.h"

#include "platform/text/Text.h"
#include "platform/url/Url.h"

namespace qel {

std::optional<std::string> FinderHandoff::url(std::string_view scheme) {
    url::Url link;
    link.scheme = std::string(scheme);
    link.host = std::string(host);
    return link.build();
}

bool FinderHandoff::matches(std::string_view text, std::string_view scheme) {
    auto link = url::Url::parse(text);
    // Only the link's scheme is lower-cased, so `scheme` must be passed in lower case to match.
    if (!link || !link->scheme || text::lowercased(*link->scheme) != scheme) return false;
    if (link->host != host) return false;
    if (!(link->path.empty() || link->path == "/")) return false;
    return !link->query && !link->fragment && !link->user && !link->password && !link->port;
}

}  // namespace qel
