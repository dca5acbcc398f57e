#pragma once
// The file-manager extension: one context-menu item for selected files that hands them to the desktop
// application (the file URLs on the pasteboard "<host bundle id>.finder-items", then <scheme>://finder
// opened with the host application, found three folders above the extension's own bundle). It keeps no
// state between uses and never reads the files it hands over.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FinderSyncPlatform.h"
#include "Folder/BundleInfo.h"

namespace qel::finder {

enum class MenuKind { contextualMenuForItems, contextualMenuForContainer, contextualMenuForSidebar, toolbarItemMenu };

struct MenuItem {
    std::string title;
    std::string action;  // the selector the item sends
    std::string keyEquivalent;
    std::string imagePath;  // the file whose icon the item shows
    double imageWidth = 0;
    double imageHeight = 0;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The translations of a bundle's string table, read from "<table>.json" in the bundle folder.
class StringTable {
public:
    static StringTable load(const std::string& bundleFolder, const std::string& table);
    std::string lookup(const std::string& key) const;  // the key itself when not translated

private:
    BundleInfo entries_;
};

struct FinderSyncEnvironment {
    std::string bundlePath;  // the extension's own bundle folder
    BundleInfo info;
    StringTable servicesMenu;
    FinderSyncController* controller = nullptr;
    // The pasteboard of a given name.
    std::function<std::unique_ptr<Pasteboard>(const std::string& name)> pasteboard;
    Workspace* workspace = nullptr;
    Log* log = nullptr;
};

class FinderSyncExtension {
public:
    static constexpr const char* kWriteFailed = "The selected items could not be written for Qel.";
    static constexpr const char* kOpenFailedPrefix = "Qel did not open the hand-off: ";

    // Watches "/" so the item is offered everywhere.
    explicit FinderSyncExtension(FinderSyncEnvironment env);

    // The host application's bundle: the extension's bundle less its last three path components.
    static std::string hostLocation(const std::string& bundlePath);

    std::optional<Menu> menu(MenuKind kind) const;
    // The menu item's action; the sender is ignored.
    void addToQel();

private:
    FinderSyncEnvironment env_;
};

}  // namespace qel::finder
