/*
 * Checks the recording settings and how they are kept in a preferences store. Settings are plain
 * values with defaults. Loading starts from those defaults and replaces each one that has a usable
 * stored value, while saving writes values out and removes the keys of choices that are unset. The
 * folder check is passed in as a function, so loading can be tested against a made-up set of
 * folders. Only the isFolder test touches the disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "Recording/Settings/RecordingSettings.h"
#include "Recording/Settings/RecordingSettingsMemory.h"

namespace qel {
namespace {

// The home folder against which a stored path starting with a tilde is expanded.
const PathTools kPaths{"/Users/ada"};
const std::vector<RecordingMicrophone> kNone;

RecordingMicrophone mic(const char* id) { return RecordingMicrophone{id, std::string("Mic ") + id}; }

TEST(RecordingSettings, Defaults) {
    const RecordingSettings d = RecordingSettings::defaults();
    EXPECT_EQ(d.microphone, std::nullopt);
    EXPECT_EQ(d.lastMicrophone, std::nullopt);
    EXPECT_FALSE(d.systemAudio);
    EXPECT_TRUE(d.showPointer && d.showClicks && d.showKeys);
    EXPECT_EQ(d.countdown, RecordingCountdown::none);
    EXPECT_EQ(d.quality, RecordingQuality::hd1080);
    EXPECT_EQ(d.frameRate, RecordingFrameRate::thirty);
    EXPECT_EQ(d.after, RecordingAfterAction::card);
    EXPECT_EQ(d.folders, SaveLocationFolders());
}

TEST(RecordingSettings, MicrophoneChoice) {
    RecordingSettings s;
    s.chooseMicrophone("A");
    // Turning the microphone off clears the current choice but keeps the last one, which is what
    // lets switchMicrophone bring "A" back below.
    s.chooseMicrophone(std::nullopt);
    EXPECT_EQ(s.microphone, std::nullopt);
    EXPECT_EQ(s.lastMicrophone, "A");
    // The order of preference is the last used microphone, then the one whose id is passed as
    // second argument, then the first in the list. "A" wins here although "B" is passed and listed
    // first.
    EXPECT_EQ(s.switchMicrophone({mic("B"), mic("A")}, "B"), mic("A"));
    EXPECT_EQ(s.switchMicrophone({mic("B"), mic("C")}, "B"), mic("B"));
    EXPECT_EQ(s.switchMicrophone({mic("C"), mic("D")}, "B"), mic("C"));
    EXPECT_EQ(s.switchMicrophone(kNone, "B"), std::nullopt);
    EXPECT_EQ(s.switchMicrophone({mic("a")}, std::nullopt), mic("a"));  // ids compare exactly; first device
    EXPECT_EQ(s.microphoneAmong({mic("A")}), std::nullopt);  // off
    s.chooseMicrophone("A");
    // A chosen microphone that is not connected gives nothing. Unlike switchMicrophone, this
    // lookup never substitutes another device.
    EXPECT_EQ(s.microphoneAmong({mic("B")}), std::nullopt);
    EXPECT_EQ(s.microphoneAmong({mic("B"), mic("A")}), mic("A"));
}

TEST(RecordingSettings, RawValuesAndEstimates) {
    EXPECT_EQ(countdownFromRawValue(4), std::nullopt);
    EXPECT_EQ(countdownFromRawValue(10), RecordingCountdown::ten);
    EXPECT_EQ(frameRateFromRawValue(45), std::nullopt);
    EXPECT_EQ(frameRateFromRawValue(60), RecordingFrameRate::sixty);
    EXPECT_EQ(fromRawValue<RecordingQuality>("1080P"), std::nullopt);
    EXPECT_EQ(fromRawValue<RecordingQuality>("720p"), RecordingQuality::hd720);
    EXPECT_EQ(fromRawValue<RecordingAfterAction>("Card"), std::nullopt);
    EXPECT_EQ(RecordingSettings::estimatedMegabytesPerMinute(RecordingQuality::original, RecordingFrameRate::sixty), 176);
    EXPECT_EQ(RecordingSettings::estimatedMegabytesPerMinute(RecordingQuality::hd720, RecordingFrameRate::sixty), 40);
    // The values come in pairs, one for each quality, with the second 1.6 times the first: 25 to
    // 40, 50 to 80 and 110 to 176.
    EXPECT_EQ(RecordingSettings::allEstimates(), (std::vector<std::int64_t>{25, 40, 50, 80, 110, 176}));
    RecordingSettings s;
    s.frameRate = RecordingFrameRate::sixty;
    // The quality was left at its default of 1080p, so this is the 60 fps figure of the middle
    // pair.
    EXPECT_EQ(s.estimatedMegabytesPerMinute(), 80);
}

// Loads with the given set standing in for the folders on disk. With the default empty set no
// folder exists, so any stored folder is pruned.
RecordingSettings load(const defaults::PreferencesStore& store, std::set<std::string> existing = {}) {
    return RecordingSettingsMemory::load(
        store, [existing = std::move(existing)](const std::string& path) { return existing.count(path) > 0; }, kPaths);
}

TEST(RecordingSettingsMemory, EmptyStoreAndSingleKeys) {
    defaults::MemoryPreferences store;
    EXPECT_EQ(load(store), RecordingSettings::defaults());
    store.set("capture.recording.showClicks", false);
    RecordingSettings expected = RecordingSettings::defaults();
    expected.showClicks = false;
    EXPECT_EQ(load(store), expected);
    EXPECT_EQ(store.all().size(), 1u);  // loading never writes
}

TEST(RecordingSettingsMemory, UnusableValuesKeepTheirDefaults) {
    struct Case {
        const char* key;
        defaults::PreferenceValue value;
    };
    // A value must have the right type as well as a known content: the text "60" is not read as a
    // frame rate, and true is not read as a number. NaN and 1e300 have no integer form and must be
    // turned away before any conversion.
    const Case cases[] = {
        {"quality", "4k"},           {"fps", std::int64_t{45}},     {"countdown", std::int64_t{7}},
        {"countdown", "5"},          {"after", "Card"},             {"countdown", std::nan("")},
        {"countdown", 1e300},        {"fps", "60"},                 {"quality", std::int64_t{720}},
        {"countdown", true},
    };
    for (const Case& c : cases) {
        defaults::MemoryPreferences store;
        // A good value stored beside the bad one shows that a single unusable entry does not reset
        // the others.
        store.set("capture.recording.showKeys", false);
        store.set(std::string("capture.recording.") + c.key, c.value);
        const RecordingSettings loaded = load(store);
        RecordingSettings expected = RecordingSettings::defaults();
        expected.showKeys = false;
        EXPECT_EQ(loaded, expected) << c.key;
    }
}

TEST(RecordingSettingsMemory, StoredValuesLoad) {
    defaults::MemoryPreferences store;
    store.set("capture.recording.micDevice", "");
    store.set("capture.recording.lastMic", "usb-1");
    store.set("capture.recording.systemAudio", true);
    // Fractions are cut off, not rounded, so 3.9 loads as three. Rounding would give 4, which is
    // not a countdown.
    store.set("capture.recording.countdown", 3.9);
    store.set("capture.recording.quality", "original");
    store.set("capture.recording.fps", std::int64_t{60});
    store.set("capture.recording.after", "attach");
    const RecordingSettings s = load(store);
    EXPECT_EQ(s.microphone, "");  // an empty identifier stays one
    EXPECT_EQ(s.lastMicrophone, "usb-1");
    EXPECT_TRUE(s.systemAudio);
    EXPECT_EQ(s.countdown, RecordingCountdown::three);
    EXPECT_EQ(s.quality, RecordingQuality::original);
    EXPECT_EQ(s.frameRate, RecordingFrameRate::sixty);
    EXPECT_EQ(s.after, RecordingAfterAction::attach);
}

TEST(RecordingSettingsMemory, FoldersArePrunedOnLoad) {
    defaults::MemoryPreferences store;
    store.set("capture.recording.customSaveFolder", "/gone");
    store.set("capture.recording.recentSaveFolders", defaults::PreferenceValue::List{"/a", "/gone", "/b"});
    // The missing custom folder becomes no choice at all, and the remaining recent folders keep
    // their stored order.
    EXPECT_EQ(load(store, {"/a", "/b"}).folders, SaveLocationFolders(std::nullopt, {"/a", "/b"}, kPaths));

    // The tilde and the trailing slash must be resolved before the folder check, because the set
    // holds only the plain absolute path. The recent list stored above is still in place, so the
    // custom folder makes a fourth entry.
    store.set("capture.recording.customSaveFolder", "~/Movies/");
    const auto folders = load(store, {"/a", "/b", "/Users/ada/Movies"}).folders;
    EXPECT_EQ(folders.current(), "/Users/ada/Movies");
    // Put in front and cut to three before pruning: "/b" fell off with the cut, "/gone" with the prune.
    EXPECT_EQ(folders.recent(), (std::vector<std::string>{"/Users/ada/Movies", "/a"}));

    // One entry of the wrong type discards the whole list, so even "/a", which exists, is not
    // kept.
    store.set("capture.recording.recentSaveFolders", defaults::PreferenceValue::List{"/a", std::int64_t{3}});
    store.remove("capture.recording.customSaveFolder");
    EXPECT_EQ(load(store, {"/a"}).folders, SaveLocationFolders());  // not a list of texts
}

TEST(RecordingSettingsMemory, SaveAndLoadAgain) {
    defaults::MemoryPreferences store;
    RecordingSettings s;
    s.chooseMicrophone("usb-1");
    s.chooseMicrophone(std::nullopt);
    s.showPointer = false;
    s.countdown = RecordingCountdown::ten;
    s.quality = RecordingQuality::hd720;
    s.frameRate = RecordingFrameRate::sixty;
    s.after = RecordingAfterAction::save;
    s.folders = SaveLocationFolders("/b", {"/a", "/b"}, kPaths);
    // Left over from an earlier choice. Saving with the microphone off has to remove this key, or
    // the next load would switch the microphone back on.
    store.set("capture.recording.micDevice", "stale");
    RecordingSettingsMemory::save(s, store);
    EXPECT_EQ(store.value("capture.recording.micDevice"), std::nullopt);
    EXPECT_EQ(store.text("capture.recording.lastMic"), "usb-1");
    EXPECT_EQ(store.number("capture.recording.countdown"), 10);
    EXPECT_EQ(store.number("capture.recording.fps"), 60);
    EXPECT_EQ(store.text("capture.recording.quality"), "720p");
    EXPECT_EQ(store.text("capture.recording.after"), "save");
    // Both folders must be reported as existing, since pruning would otherwise make the loaded
    // settings differ from the saved ones.
    EXPECT_EQ(load(store, {"/a", "/b"}), s);

    // Saving over a filled store must leave nothing of the earlier settings behind. The custom
    // folder's key is removed, while the recent list is written as an empty list.
    RecordingSettingsMemory::save(RecordingSettings::defaults(), store);
    EXPECT_EQ(store.value("capture.recording.customSaveFolder"), std::nullopt);
    EXPECT_EQ(store.value("capture.recording.recentSaveFolders"), defaults::PreferenceValue(defaults::PreferenceValue::List{}));
    EXPECT_EQ(load(store), RecordingSettings::defaults());
}

TEST(RecordingSettingsMemory, IsFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "qel-recording-settings-isfolder";
    std::filesystem::create_directories(dir);
    // A plain file inside the folder separates "exists" from "is a folder": the check has to
    // refuse it just as it refuses a missing path.
    const auto file = dir / "file";
    { std::FILE* f = std::fopen(file.c_str(), "w"); if (f) std::fclose(f); }
    EXPECT_TRUE(RecordingSettingsMemory::isFolder(dir.string()));
    EXPECT_FALSE(RecordingSettingsMemory::isFolder(file.string()));
    EXPECT_FALSE(RecordingSettingsMemory::isFolder((dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qel
