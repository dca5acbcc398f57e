/*
 * Sorts a bundle path into a coarse location category and instantiates the codecs that the header
 * declares extern.
 */
#include "Diagnostics/DiagnosticsEnvironmentRecord.h"

namespace qel {

std::string DiagnosticsEnvironmentRecord::BundlePlacementRecord::classifyLocation(std::string_view bundlePath,
                                                                                 std::string_view homePath,
                                                                                 bool isTranslocated) {
    // substr clamps its count, so a bundle path shorter than the prefix compares unequal instead
    // of throwing.
    const auto startsWith = [&](std::string_view prefix) { return bundlePath.substr(0, prefix.size()) == prefix; };
    // Either the caller's flag or the marker in the path is enough.
    if (isTranslocated || bundlePath.find("/AppTranslocation/") != std::string_view::npos) return "app_translocation";
    if (startsWith("/Applications/")) return "system_applications";
    std::string home(homePath);
    // Drops one trailing slash, so "/Users/a/" and "/Users/a" both lead to the prefix
    // "/Users/a/Applications/". A home of "/" becomes empty, which turns both home rules off.
    if (!home.empty() && home.back() == '/') home.pop_back();
    // The closing slash of the prefix keeps a sibling such as "/Users/a/Applications2/X.app" from
    // matching.
    if (!home.empty() && startsWith(home + "/Applications/")) return "user_applications";
    if (startsWith("/Volumes/")) return "volumes_dmg";
    if (!home.empty() && startsWith(home + "/Downloads/")) return "downloads";
    return "other";
}

template struct json::Codec<DiagnosticsEnvironmentRecord::AppIdentityRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::HostHardwareRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::BundlePlacementRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::SigningHealthRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::PermissionSnapshotRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::SelectionToolbarSnapshotRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::DisplayGeometryRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::SystemProxyFlagsRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord::EnterpriseCaSnapshotRecord>;
template struct json::Codec<DiagnosticsEnvironmentRecord>;

}  // namespace qel
