#pragma once
// The annotation editor's memory in the user-defaults store: the two remembered styles, the recent
// colours and fonts, and the screenshot corner radius. Loading never fails: a missing key, a value of
// another kind or an unknown enumeration text leaves the default (or the earlier step's value).
//
// Keys: "capture.annotation." + "style." or "highlighter." + a field name; the highlighter slot keeps
// only its colour, size level and custom colour. "capture.annotation.recentColors" holds up to 8
// [r, g, b, a] lists, newest first; "capture.annotation.recentFonts" up to 8 names;
// "capture.screenshot.cornerRadius" one number in 0...64.

#include <string>
#include <string_view>
#include <vector>

#include "Capture/AnnotationModel.h"
#include "platform/defaults/Preferences.h"

namespace qel {

namespace AnnotationStyleMemory {

inline constexpr std::string_view kPrefix = "capture.annotation.";
inline constexpr std::size_t kRecentLimit = 8;

AnnotationStyles load(const defaults::PreferencesStore& store);
void save(const AnnotationStyles& styles, defaults::PreferencesStore& store);

// An element that is not a list of numbers is skipped alone (it does not empty the list).
std::vector<AnnotationRGBA> loadRecentColors(const defaults::PreferencesStore& store);
// Same colour when the components, times 255, round alike. A colour read from anywhere is finite; a
// non-finite component cannot be compared and is not recorded.
void recordRecentColor(const AnnotationRGBA& color, defaults::PreferencesStore& store);
// A non-text element is skipped alone, as are names blank after trimming.
std::vector<std::string> loadRecentFonts(const defaults::PreferencesStore& store);
void recordRecentFont(std::string_view name, defaults::PreferencesStore& store);

}  // namespace AnnotationStyleMemory

namespace CaptureCornerRadiusMemory {
inline constexpr double kMaxRadius = 64;
double load(const defaults::PreferencesStore& store);
void save(double radius, defaults::PreferencesStore& store);
}  // namespace CaptureCornerRadiusMemory

}  // namespace qel
