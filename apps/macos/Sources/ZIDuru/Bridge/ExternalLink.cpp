/*
 * The parsed URL passes a chain of refusals and comes back unchanged.
 */
#include "Bridge/ExternalLink.h"

namespace qel::ExternalLink {

std::optional<url::Url> openable(std::string_view text) {
    std::optional<url::Url> link = url::Url::parse(text);
    if (!link || !link->scheme) return std::nullopt;
    if (!url::hasScheme(*link, "http") && !url::hasScheme(*link, "https")) return std::nullopt;
    if (!link->host || link->host->empty()) return std::nullopt;
    // A link can parse and still not build back into text; such a link is refused.
    if (!link->build()) return std::nullopt;
    return link;
}

}  // namespace qel::ExternalLink
