/*
 * Moves recording settings between the preferences store and the RecordingSettings struct. Loading
 * starts from the defaults; countdown, quality, frame rate and after-action replace theirs only
 * when the stored value has the right type and names a known case. Both directions take their key
 * names from one shared table, so they cannot drift apart. The folder check is passed in by the
 * caller, and isFolder is one that asks the file system.
 */
#include "Recording/Settings/RecordingSettingsMemory.h"

#include <filesystem>
#include <system_error>

#include "platform/numeric/Numeric.h"

namespace qel::RecordingSettingsMemory {

namespace {

struct Keys {
    std::string micDevice, lastMic, systemAudio, showPointer, showClicks, showKeys, countdown, quality, fps, after,
        customSaveFolder, recentSaveFolders;
};

const Keys& keys() {
    // Built once, even under concurrent first calls. The entries follow the member order of Keys,
    // so a new key must go in the same place in both.
    static const Keys k = [] {
        const auto key = [](std::string_view suffix) { return std::string(prefix) + std::string(suffix); };
        return Keys{key("micDevice"),  key("lastMic"), key("systemAudio"), key("showPointer"),
                    key("showClicks"), key("showKeys"), key("countdown"),  key("quality"),
                    key("fps"),        key("after"),    key("customSaveFolder"), key("recentSaveFolders")};
    }();
    return k;
}

// The whole-number value of a stored number; NaN, infinities and numbers past 64 bits have none.
std::optional<std::int64_t> wholeNumber(const defaults::PreferencesStore& store, const std::string& key) {
    const auto value = store.value(key);
    if (!value) return std::nullopt;
    const auto number = value->number();
    if (!number) return std::nullopt;
    // A fraction is cut off, so a stored 5.9 counts as 5.
    return numeric::truncatedInt64(*number);
}

void loadBoolean(const defaults::PreferencesStore& store, const std::string& key, bool& field) {
    // Only a missing key keeps the default; a stored value that has no truth value sets the field
    // to false, even where the default is true.
    if (store.value(key)) field = store.truthValue(key).value_or(false);
}

void setOrRemove(defaults::PreferencesStore& store, const std::string& key, const std::optional<std::string>& text) {
    if (text) {
        store.set(key, *text);
    } else {
        // Removing the key makes the next load read none instead of an older choice.
        store.remove(key);
    }
}

}  // namespace

RecordingSettings load(const defaults::PreferencesStore& store, const std::function<bool(const std::string&)>& folderExists,
                       const PathTools& paths) {
    const Keys& k = keys();
    RecordingSettings settings = RecordingSettings::defaults();
    // Both ids are read directly, without chooseMicrophone, so a switched-off microphone still
    // brings back its last choice.
    settings.microphone = store.text(k.micDevice);
    settings.lastMicrophone = store.text(k.lastMic);
    loadBoolean(store, k.systemAudio, settings.systemAudio);
    loadBoolean(store, k.showPointer, settings.showPointer);
    loadBoolean(store, k.showClicks, settings.showClicks);
    loadBoolean(store, k.showKeys, settings.showKeys);
    if (const auto seconds = wholeNumber(store, k.countdown)) {
        // A stored 7 is a number but no countdown, so the default stays.
        if (const auto countdown = countdownFromRawValue(*seconds)) settings.countdown = *countdown;
    }
    if (const auto text = store.text(k.quality)) {
        if (const auto quality = fromRawValue<RecordingQuality>(*text)) settings.quality = *quality;
    }
    if (const auto fps = wholeNumber(store, k.fps)) {
        if (const auto rate = frameRateFromRawValue(*fps)) settings.frameRate = *rate;
    }
    if (const auto text = store.text(k.after)) {
        if (const auto after = fromRawValue<RecordingAfterAction>(*text)) settings.after = *after;
    }
    const SaveLocationFolders folders(store.text(k.customSaveFolder), store.texts(k.recentSaveFolders).value_or(std::vector<std::string>{}),
                                      paths);
    // Only the loaded copy is pruned; the store keeps the old paths until the next save.
    settings.folders = folders.pruned(folderExists);
    return settings;
}

void save(const RecordingSettings& settings, defaults::PreferencesStore& store) {
    const Keys& k = keys();
    setOrRemove(store, k.micDevice, settings.microphone);
    setOrRemove(store, k.lastMic, settings.lastMicrophone);
    store.set(k.systemAudio, settings.systemAudio);
    store.set(k.showPointer, settings.showPointer);
    store.set(k.showClicks, settings.showClicks);
    store.set(k.showKeys, settings.showKeys);
    store.set(k.countdown, rawValue(settings.countdown));
    store.set(k.quality, std::string(rawValue(settings.quality)));
    store.set(k.fps, rawValue(settings.frameRate));
    store.set(k.after, std::string(rawValue(settings.after)));
    setOrRemove(store, k.customSaveFolder, settings.folders.current());
    defaults::PreferenceValue::List recent;
    for (const std::string& path : settings.folders.recent()) recent.emplace_back(path);
    store.set(k.recentSaveFolders, std::move(recent));
}

bool isFolder(const std::string& path) {
    std::error_code error;
    // The error_code overload returns false on a failed lookup instead of throwing; symbolic links
    // are followed.
    return std::filesystem::is_directory(path, error);
}

}  // namespace qel::RecordingSettingsMemory
