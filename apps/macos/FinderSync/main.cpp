// QelFinderSync: the file manager's calls as commands.
//   QelFinderSync menu <kind>             the menu for a menu kind, as JSON ("null" for none)
//   QelFinderSync addToQel <item>...      hands the selected items (absolute paths or file URLs) over
// Bundle information comes from Info.json beside the program, the menu's translations from
// ServicesMenu.json there.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FinderSyncExtension.h"
#include "platform/json/Writer.h"
#include "platform/url/Url.h"

namespace {

using namespace qel::finder;

// The text goes to standard error, which keeps standard output for the menu's JSON.
int usage() {
    std::fputs("usage: QelFinderSync menu <items|container|sidebar|toolbar> | addToQel <item>...\n", stderr);
    return 64;
}

// A file URL for an absolute path; a file URL as given; nothing for anything else.
std::optional<std::string> fileURL(const std::string& item) {
    if (item.starts_with("/")) return "file://" + qel::url::percentEncode(item, qel::url::Component::path);
    // Passed on without a check here; FilePasteboard decides at the write whether it is usable.
    if (item.starts_with("file:")) return item;
    return std::nullopt;
}

// The environment keeps plain pointers to the three arguments, so they must outlive the extension
// built from it. In main they are declared before the extension and therefore destroyed after it.
FinderSyncEnvironment environment(FinderSyncController& controller, Workspace& workspace, Log& log) {
    const std::string bundle = qel::BundleInfo::mainFolder();
    FinderSyncEnvironment env;
    env.bundlePath = bundle;
    env.info = qel::BundleInfo::main();
    env.servicesMenu = StringTable::load(bundle, "ServicesMenu");
    env.controller = &controller;
    // Each call makes a new object; that is enough because a FilePasteboard holds only its name
    // and the contents live in the file.
    env.pasteboard = [](const std::string& name) { return std::make_unique<FilePasteboard>(name); };
    env.workspace = &workspace;
    env.log = &log;
    return env;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    SpawnWorkspace workspace = SpawnWorkspace::configured();
    StandardErrorLog log;
    if (command == "menu") {
        if (argc != 3) return usage();
        const std::string kindName = argv[2];
        MenuKind kind;
        if (kindName == "items") kind = MenuKind::contextualMenuForItems;
        else if (kindName == "container") kind = MenuKind::contextualMenuForContainer;
        else if (kindName == "sidebar") kind = MenuKind::contextualMenuForSidebar;
        else if (kindName == "toolbar") kind = MenuKind::toolbarItemMenu;
        else return usage();
        // Building a menu never asks for the selection, so an empty controller will do. The
        // extension's constructor still registers its directories with it.
        ListedSelection controller(std::nullopt);
        FinderSyncExtension extension(environment(controller, workspace, log));
        auto menu = extension.menu(kind);
        qel::json::Writer w;
        // A kind without a menu, or bundle information without a menu title, prints "null" and
        // still exits with 0.
        if (!menu) {
            w.null();
        } else {
            w.beginObject();
            w.key("title");
            w.string(menu->title);
            w.key("items");
            w.beginArray();
            for (const MenuItem& item : menu->items) {
                w.beginObject();
                w.key("title");
                w.string(item.title);
                w.key("action");
                w.string(item.action);
                w.key("keyEquivalent");
                w.string(item.keyEquivalent);
                w.key("image");
                w.beginObject();
                w.key("path");
                w.string(item.imagePath);
                w.key("width");
                w.number(item.imageWidth);
                w.key("height");
                w.number(item.imageHeight);
                w.endObject();
                w.endObject();
            }
            w.endArray();
            w.endObject();
        }
        std::string out = w.take() + "\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    if (command == "addToQel") {
        std::vector<std::string> urls;
        // Every item is converted before anything is handed over, so one unusable argument ends
        // the command with the usage text and leaves the pasteboard as it was. With no items at
        // all the list stays empty and addToQel returns without doing anything.
        for (int i = 2; i < argc; ++i) {
            auto url = fileURL(argv[i]);
            if (!url) return usage();
            urls.push_back(*url);
        }
        ListedSelection controller(std::move(urls));
        FinderSyncExtension extension(environment(controller, workspace, log));
        // SpawnWorkspace finishes its callback before this returns, so the log and the other
        // locals are still alive when it runs. A failed write or open is reported through the log
        // and does not change the exit status.
        extension.addToQel();
        return 0;
    }
    return usage();
}
