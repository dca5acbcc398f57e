#pragma once
// The file-manager hand-off, shared with the desktop application: the selected file URLs wait on the
// pasteboard "<host bundle id>.finder-items" and the link <scheme>://finder announces them.

#include <optional>
#include <string>
#include <string_view>

namespace qel {

struct FinderHandoff {
    static constexpr std::string_view host = "finder";

    // <scheme>://finder; nothing when the scheme cannot form a URL.
    static std::optional<std::string> url(std::string_view scheme);
    static std::string pasteboardName(std::string_view hostBundleId) { return std::string(hostBundleId) + ".finder-items"; }
    // The receiving side's test: scheme (lower-cased) equal to `scheme`, host "finder", path empty or
    // "/", and no query, fragment, user, password or port.
    static bool matches(std::string_view url, std::string_view scheme);
};

}  // namespace qel
