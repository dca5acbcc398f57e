#pragma once
// The widgets folder the desktop application writes and the extensions only read:
//   catalog.json (16 MiB), launcher.json (64 KiB), snapshots/<appId>.<widgetId>.<family>.json (64 KiB,
//   trees at most 8 levels), icons/<appId>.svg (256 KiB, WidgetLauncherIcon::accepts), images/<appId>/<src>.
// Every reader reads the file again and answers its record, `missing` (absent, unreadable, not a
// regular file) or `invalid` (over its cap, not its JSON, breaking a rule). Nothing is thrown, logged,
// cached or written. Paths are built from the arguments as given: callers pass ids and sources that
// decoded records have already checked.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Records/WidgetCatalog.h"

namespace qel {

class BundleInfo;

struct WidgetFiles {
    enum class ReadFailure { missing, invalid };

    template <class T>
    using Read = std::variant<T, ReadFailure>;

    std::string directory;  // the widgets folder, without a trailing "/"

    static constexpr std::string_view hostBundleIdKey = "QelHostBundleIdentifier";
    static constexpr std::size_t catalogMaxBytes = 16777216;
    static constexpr std::size_t launcherMaxBytes = 65536;

    static WidgetFiles at(std::string directory) { return WidgetFiles{std::move(directory)}; }
    // <home>/Library/Application Support/<hostBundleId>/widgets, the home folder from the account entry.
    static WidgetFiles forHost(std::string_view hostBundleId);
    // The folder named by the bundle's QelHostBundleIdentifier: a non-empty text without "/".
    static std::optional<WidgetFiles> forBundle(const BundleInfo& info);
    static std::optional<WidgetFiles> forMainBundle();

    std::string catalogURL() const { return directory + "/catalog.json"; }
    std::string snapshotsURL() const { return directory + "/snapshots"; }
    std::string imagesURL() const { return directory + "/images"; }
    std::string launcherURL() const { return directory + "/launcher.json"; }
    std::string iconsURL() const { return directory + "/icons"; }
    std::string snapshotURL(std::string_view appId, std::string_view widgetId, WidgetFamily family) const;
    std::string imageURL(std::string_view appId, std::string_view src) const;
    std::string iconURL(std::string_view appId) const;

    Read<WidgetCatalogFile> readCatalog() const;
    // Also invalid when any entry's tree is deeper than WidgetContract::maxDepth.
    Read<WidgetSnapshot> readSnapshot(std::string_view appId, std::string_view widgetId, WidgetFamily family) const;
    Read<WidgetLauncherFile> readLauncher() const;
    // The icon's bytes when WidgetLauncherIcon::accepts them; nothing on any failure.
    std::optional<std::string> readIcon(std::string_view appId) const;
};

}  // namespace qel
