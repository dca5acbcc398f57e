#pragma once
// Recording settings kept across launches in the preferences store under "capture.recording." + a
// suffix. Loading never fails and never writes: anything missing or unusable leaves the default, and
// save folders that no longer exist are forgotten. Saving writes every key (texts that are none are
// removed) and leaves folders as they are.

#include <functional>
#include <string>
#include <string_view>

#include "Capture/SaveLocationFolders.h"
#include "Recording/Settings/RecordingSettings.h"
#include "platform/defaults/Preferences.h"

namespace qel::RecordingSettingsMemory {

inline constexpr std::string_view prefix = "capture.recording.";

RecordingSettings load(const defaults::PreferencesStore& store, const std::function<bool(const std::string&)>& folderExists,
                       const PathTools& paths = PathTools::system());
void save(const RecordingSettings& settings, defaults::PreferencesStore& store);

// Something exists at the path and it is a directory.
bool isFolder(const std::string& path);

}  // namespace qel::RecordingSettingsMemory
