#pragma once
// File drags over the assistant's window and pastes: the summary a drag carries, the state that makes
// the "files.drag" event (a hovering drag wins over running imports), where a paste goes, and the name
// of a pasted image.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bridge/Wire/ResourceEvents.h"
#include "Resources/ImportBatch.h"
#include "Resources/ScreenshotRules.h"

namespace qel {

struct FileDragSummary {
    std::int64_t files = 0;
    std::int64_t attachable = 0;

    static FileDragSummary fromItems(const std::vector<ImportItem>& items);
    static FileDragSummary arriving(std::int64_t count);
    friend bool operator==(const FileDragSummary&, const FileDragSummary&) = default;
};

struct FileDropState {
    std::optional<FileDragSummary> drag;
    std::int64_t imports = 0;

    FilesDragEvent event() const;
    void beginImport();
    void endImport();  // never below 0
    friend bool operator==(const FileDropState&, const FileDropState&) = default;
};

namespace PasteboardPaste {
enum class Route { files, image, webKit };
Route route(bool hasFileURLs, bool hasText, bool hasImage);
}  // namespace PasteboardPaste

namespace PastedImageName {
// "Pasted image 2026-03-05 at 14.07.09.jpg"
std::string fileName(time::Instant pastedAt, ScreenshotEncoding encoding, std::string_view timeZone);
}  // namespace PastedImageName

}  // namespace qel
