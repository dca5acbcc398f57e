#pragma once
// Keys of saving a screenshot. Names leave out the leading "capture"; two are irregular.
// Conforms to `ShellCatalogKey`.

#include <array>

#include "Localization/ShellCatalogKey.h"

namespace qel::localization {

enum class ScreenshotSaveStringKey {
    toolbarSave,
    saveEllipsis,
    saveFailed,
    folderPickerMessage,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::ScreenshotSaveStringKey> {
    using enum qel::localization::ScreenshotSaveStringKey;
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::ScreenshotSaveStringKey>>({
        {toolbarSave, "capture.save"},
        {saveEllipsis, "capture.save.ellipsis"},
        {saveFailed, "capture.save.failed"},
        {folderPickerMessage, "capture.save.folder.message"},
    });
};

namespace qel::localization {

template <>
inline constexpr bool declaresShellCatalogKey<ScreenshotSaveStringKey> = true;

}  // namespace qel::localization
