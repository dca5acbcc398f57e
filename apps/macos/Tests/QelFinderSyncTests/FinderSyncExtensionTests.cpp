/*
 * Runs the Finder menu item and its hand-off to the host app against in-memory fakes, without
 * Finder. Harness owns the fakes and builds extensions that point at them. addToQel writes the
 * selected file URLs to a pasteboard named after the host's bundle identifier, then opens a link
 * of the app's scheme with the host application; the tests read both steps back from the fakes.
 * The harness must outlive its extensions, and changes to its bundle info must come before
 * extension() is called, because the environment receives a copy.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FinderSyncExtension.h"

namespace qel::finder {
namespace {

// Contents live here, keyed by pasteboard name, and not in FakePasteboard, because the factory
// makes a new pasteboard object on each call and the tests read the result after that object is
// gone.
struct FakePasteboards {
    std::map<std::string, std::vector<std::string>> contents;
    bool failWrites = false;
};

class FakePasteboard final : public Pasteboard {
public:
    FakePasteboard(FakePasteboards& all, std::string name) : all_(all), name_(std::move(name)) {}
    void clearContents() override { all_.contents[name_].clear(); }
    bool writeFileURLs(const std::vector<std::string>& urls) override {
        // A failed write leaves the stored contents as they were; a successful one replaces them
        // instead of adding to them.
        if (all_.failWrites) return false;
        all_.contents[name_] = urls;
        return true;
    }

private:
    FakePasteboards& all_;
    std::string name_;
};

struct FakeWorkspace final : Workspace {
    struct Call {
        std::vector<std::string> urls;
        std::string application;
    };
    std::vector<Call> calls;
    std::optional<std::string> failure;
    // Calls completion before returning, so a test can read the log as soon as addToQel returns.
    // The call is recorded even when a failure is set; nullopt reports success.
    void open(const std::vector<std::string>& urls, const std::string& application,
              std::function<void(std::optional<std::string>)> completion) override {
        calls.push_back({urls, application});
        completion(failure);
    }
};

struct FakeLog final : Log {
    std::vector<std::string> errors;
    void error(const std::string& message) override { errors.push_back(message); }
};

const std::string kBundle = "/Applications/Qel.app/Contents/PlugIns/QelFinderSync.appex";

struct Harness {
    ListedSelection controller;
    FakePasteboards pasteboards;
    FakeWorkspace workspace;
    FakeLog log;
    // A complete set of values, so that each test changes only what it is about. The values are
    // optional because a key can be present without being text, which nullopt expresses.
    BundleInfo info{{{"QelURLScheme", std::string("qel")},
                     {"QelHostBundleIdentifier", std::string("com.example.qel")},
                     {"QelServiceMenuTitle", std::string("Add to Qel")}}};

    // nullopt means there is no selection at all, which differs from a selection that is an empty
    // list; both are tested.
    explicit Harness(std::optional<std::vector<std::string>> selection) : controller(std::move(selection)) {}

    FinderSyncExtension extension() {
        FinderSyncEnvironment env;
        env.bundlePath = kBundle;
        env.info = info;
        env.controller = &controller;
        // Captures this, so the harness must not be moved or destroyed while an extension built
        // from it is in use.
        env.pasteboard = [this](const std::string& name) { return std::make_unique<FakePasteboard>(pasteboards, name); };
        env.workspace = &workspace;
        env.log = &log;
        return FinderSyncExtension(std::move(env));
    }
};

// An escaped space and a folder's trailing slash are included because the URLs must arrive exactly
// as they were selected, in the same order.
const std::vector<std::string> kThree{"file:///a/one.txt", "file:///b/two%20words.pdf", "file:///c/"};

TEST(FinderSyncExtensionTest, HandsTheSelectionOverInOrder) {
    Harness h(kThree);
    h.extension().addToQel();
    EXPECT_EQ(h.pasteboards.contents["com.example.qel.finder-items"], kThree);
    ASSERT_EQ(h.workspace.calls.size(), 1u);
    EXPECT_EQ(h.workspace.calls[0].urls, std::vector<std::string>{"qel://finder"});
    EXPECT_EQ(h.workspace.calls[0].application, "/Applications/Qel.app");
    EXPECT_TRUE(h.log.errors.empty());
    // Watching the root covers the folders below it, so the menu is not tied to one place.
    EXPECT_EQ(h.controller.directoryURLs(), std::vector<std::string>{"file:///"});
}

TEST(FinderSyncExtensionTest, StopsSilentlyWithoutWhatTheHandOffNeeds) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> selection;
        std::vector<std::string> removedKeys;
        std::map<std::string, std::optional<std::string>> replaced;
    };
    const Case cases[] = {
        {"no selection", std::nullopt, {}, {}},
        {"an empty selection", std::vector<std::string>{}, {}, {}},
        {"no scheme", kThree, {"QelURLScheme"}, {}},
        {"a scheme that forms no link", kThree, {}, {{"QelURLScheme", std::string("not a scheme")}}},
        {"no host bundle identifier", kThree, {"QelHostBundleIdentifier"}, {}},
        {"a host bundle identifier that is not text", kThree, {}, {{"QelHostBundleIdentifier", std::nullopt}}},
    };
    for (const Case& c : cases) {
        Harness h(c.selection);
        std::map<std::string, std::optional<std::string>> values{{"QelURLScheme", std::string("qel")},
                                                                 {"QelHostBundleIdentifier", std::string("com.example.qel")}};
        // Erasing a key and replacing its value with nullopt are separate cases: the first leaves
        // no entry, the second an entry that is not text.
        for (const auto& k : c.removedKeys) values.erase(k);
        for (const auto& [k, v] : c.replaced) values[k] = v;
        h.info = BundleInfo(values);
        // Items from an earlier hand-off make a premature clear visible: every check has to pass
        // before the pasteboard is touched, or these would be lost with nothing to replace them.
        h.pasteboards.contents["com.example.qel.finder-items"] = {"file:///earlier"};
        h.extension().addToQel();
        EXPECT_EQ(h.pasteboards.contents["com.example.qel.finder-items"], std::vector<std::string>{"file:///earlier"})
            << c.name;
        EXPECT_TRUE(h.workspace.calls.empty()) << c.name;
        EXPECT_TRUE(h.log.errors.empty()) << c.name;
    }
}

TEST(FinderSyncExtensionTest, FailuresAreLoggedWithTheirTexts) {
    Harness write(kThree);
    write.pasteboards.failWrites = true;
    write.extension().addToQel();
    EXPECT_EQ(write.log.errors, std::vector<std::string>{"The selected items could not be written for Qel."});
    // Opening the app after a failed write would announce items that were never placed on the
    // pasteboard, so the hand-off ends at the write.
    EXPECT_TRUE(write.workspace.calls.empty());

    Harness open(kThree);
    // Here the write succeeds and only the open fails; the workspace's own text is appended after
    // the colon.
    open.workspace.failure = "no application";
    open.extension().addToQel();
    EXPECT_EQ(open.log.errors, std::vector<std::string>{"Qel did not open the hand-off: no application"});
}

TEST(FinderSyncExtensionTest, OffersOneItemOnlyForSelectedItems) {
    // Without a selection the item is still offered, so the menu depends on its kind and title
    // alone; the selection matters only once the action runs.
    Harness h(std::nullopt);
    auto menu = h.extension().menu(MenuKind::contextualMenuForItems);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, "");
    ASSERT_EQ(menu->items.size(), 1u);
    EXPECT_EQ(menu->items[0].title, "Add to Qel");
    EXPECT_EQ(menu->items[0].action, "addToQel:");
    EXPECT_EQ(menu->items[0].imagePath, "/Applications/Qel.app");
    EXPECT_EQ(menu->items[0].imageWidth, 16);
    EXPECT_EQ(menu->items[0].imageHeight, 16);
    for (auto kind : {MenuKind::contextualMenuForContainer, MenuKind::contextualMenuForSidebar, MenuKind::toolbarItemMenu}) {
        EXPECT_FALSE(h.extension().menu(kind));
    }
    // Takes effect because the next line builds a new extension, which copies the info again.
    h.info = BundleInfo({{"QelServiceMenuTitle", std::nullopt}});
    EXPECT_FALSE(h.extension().menu(MenuKind::contextualMenuForItems)) << "a title that is not text";
}

TEST(FinderSyncExtensionTest, HostIsThreeFoldersAboveTheBundle) {
    EXPECT_EQ(FinderSyncExtension::hostLocation(kBundle), "/Applications/Qel.app");
    // A trailing slash must not count as a level. From QelFinderSync.appex the steps are PlugIns,
    // Contents and Qel.app; counting the slash would stop at Contents.
    EXPECT_EQ(FinderSyncExtension::hostLocation(kBundle + "/"), "/Applications/Qel.app");
}

}  // namespace
}  // namespace qel::finder
