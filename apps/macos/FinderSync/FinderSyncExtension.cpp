/*
 * Offers one menu item for selected files and, when it is chosen, hands their URLs to the host
 * application. Both the menu and the hand-off work from the environment given at construction, and
 * both derive the host's location from the extension's own bundle path. The hand-off gathers
 * everything it needs before it touches the pasteboard, and opens the link only after the URLs
 * were written.
 */
#include "FinderSyncExtension.h"

#include "Folder/WidgetFiles.h"
#include "Handoff/FinderHandoff.h"
#include "Links/WidgetLink.h"

namespace qel::finder {

StringTable StringTable::load(const std::string& bundleFolder, const std::string& table) {
    StringTable out;
    // A string table is a flat JSON object, read the way bundle information is.
    out.entries_ = BundleInfo::fromFile(bundleFolder + "/" + table + ".json");
    return out;
}

std::string StringTable::lookup(const std::string& key) const { return entries_.string(key).value_or(key); }

FinderSyncExtension::FinderSyncExtension(FinderSyncEnvironment env) : env_(std::move(env)) {
    if (env_.controller != nullptr) env_.controller->setDirectoryURLs({"file:///"});
}

// Works on the text alone, dropping trailing slashes before each cut:
// "/Apps/Q.app/Contents/PlugIns/F.appex/" becomes "/Apps/Q.app". An absolute path that is too
// short stops at "/", and a relative one that runs out of slashes gives ".".
std::string FinderSyncExtension::hostLocation(const std::string& bundlePath) {
    std::string path = bundlePath;
    for (int i = 0; i < 3; ++i) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return ".";
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

std::optional<Menu> FinderSyncExtension::menu(MenuKind kind) const {
    if (kind != MenuKind::contextualMenuForItems) return std::nullopt;
    auto title = env_.info.string("QelServiceMenuTitle");
    if (!title) return std::nullopt;
    MenuItem item{env_.servicesMenu.lookup(*title), "addToQel:", "", hostLocation(env_.bundlePath), 16, 16};
    return Menu{"", {std::move(item)}};
}

void FinderSyncExtension::addToQel() {
    auto urls = env_.controller->selectedItemURLs();
    if (!urls || urls->empty()) return;
    auto scheme = WidgetLink::scheme(env_.info);
    if (!scheme) return;
    auto link = FinderHandoff::url(*scheme);
    if (!link) return;
    auto hostBundleId = env_.info.string(WidgetFiles::hostBundleIdKey);
    if (!hostBundleId) return;

    auto pasteboard = env_.pasteboard(FinderHandoff::pasteboardName(*hostBundleId));
    pasteboard->clearContents();
    if (!pasteboard->writeFileURLs(*urls)) {
        env_.log->error(kWriteFailed);
        return;
    }
    // The callback holds the log pointer instead of this, so it doesn't need the extension to be
    // alive, but the log must outlive the call.
    Log* log = env_.log;
    env_.workspace->open({*link}, hostLocation(env_.bundlePath), [log](std::optional<std::string> error) {
        if (error) log->error(kOpenFailedPrefix + *error);
    });
}

}  // namespace qel::finder
