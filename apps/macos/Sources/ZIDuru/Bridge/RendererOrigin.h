#pragma once
// The page's own origin "ai-app://renderer/": the URL that loads it (with a route in the fragment),
// which navigations may proceed, and which script messages come from the page itself. Pure answers; the
// shell enforces them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/url/Url.h"

namespace qel::RendererOrigin {

inline constexpr std::string_view scheme = "ai-app";
inline constexpr std::string_view host = "renderer";

enum class NavigationTarget { mainFrame, subframe, newWindow };

// "ai-app://renderer/", with "#" and the fragment when one is given. The fragment is expected
// percent-encoded; one that is not (a blank, a "%" without two hex digits) is escaped rather than
// producing a URL that cannot be built.
url::Url pageURL(std::optional<std::string_view> fragment = std::nullopt);

// The main frame loads only the page itself (scheme in any case, host exactly "renderer", no port and
// no user information; path, query and fragment free); a subframe only a task-view document; a new
// window never. No URL is never allowed.
bool allowsNavigation(const std::optional<url::Url>& to, NavigationTarget target);

// A script message is trusted only from the main frame of the page's own origin with no explicit port
// (0); scheme and host compare exactly.
bool isTrustedSender(std::string_view scheme, std::string_view host, std::int64_t port, bool isMainFrame);

}  // namespace qel::RendererOrigin
