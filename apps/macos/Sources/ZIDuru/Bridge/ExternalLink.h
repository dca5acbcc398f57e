#pragma once
// Whether a link text may be opened in the user's browser: only "http" and "https" (any letter case)
// with a host that is not empty. Nothing else of the link is judged, and the text is not trimmed.

#include <optional>
#include <string_view>

#include "platform/url/Url.h"

namespace qel::ExternalLink {

// The URL to open, or none.
std::optional<url::Url> openable(std::string_view text);

}  // namespace qel::ExternalLink
