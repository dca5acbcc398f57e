/*
 * Sums up dragged items as counts, turns a hovering drag or a counter of running imports into a
 * single event, and picks the route and the file name for a paste.
 */
#include "Resources/FileDrops.h"

#include <algorithm>

namespace qel {

FileDragSummary FileDragSummary::fromItems(const std::vector<ImportItem>& items) {
    const ImportBatch batch(items);
    // The first count includes items that are not file URLs; the second holds what the batch kept,
    // so 12 files and 1 folder give 13 and 11.
    return {static_cast<std::int64_t>(items.size()), static_cast<std::int64_t>(batch.files.size() + batch.folders.size())};
}

FileDragSummary FileDragSummary::arriving(std::int64_t count) {
    return {count, std::min(count, AttachmentRules::maxPathsPerImport)};
}

FilesDragEvent FileDropState::event() const {
    if (drag) return {FilesDragEvent::Phase::over, drag->files, drag->attachable};
    if (imports > 0) return {FilesDragEvent::Phase::importing, 0, 0};
    return {FilesDragEvent::Phase::none, 0, 0};
}

void FileDropState::beginImport() {
    if (imports < INT64_MAX) ++imports;
}

void FileDropState::endImport() {
    if (imports > 0) --imports;
}

PasteboardPaste::Route PasteboardPaste::route(bool hasFileURLs, bool hasText, bool hasImage) {
    if (hasFileURLs) return Route::files;
    // An image that comes with text is left to webKit; file URLs have already won over both.
    if (hasImage && !hasText) return Route::image;
    return Route::webKit;
}

std::string PastedImageName::fileName(time::Instant pastedAt, ScreenshotEncoding encoding, std::string_view timeZone) {
    return "Pasted image " + fileNameStamp(pastedAt, timeZone) + "." + std::string(fileExtension(encoding));
}

}  // namespace qel
