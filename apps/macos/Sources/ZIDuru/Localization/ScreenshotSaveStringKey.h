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

template <>
struct KeyTable<ScreenshotSaveStringKey> {
    using enum ScreenshotSaveStringKey;
    static constexpr auto entries = std::to_array<KeyEntry<ScreenshotSaveStringKey>>({
        {toolbarSave, "capture.save"},
        {saveEllipsis, "capture.save.ellipsis"},
        {saveFailed, "capture.save.failed"},
        {folderPickerMessage, "capture.save.folder.message"},
    });
};

template <>
inline constexpr bool declaresShellCatalogKey<ScreenshotSaveStringKey> = true;

}  // namespace qel::localization
