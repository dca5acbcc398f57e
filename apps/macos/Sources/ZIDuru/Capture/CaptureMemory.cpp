/*
 * Keeps one selection per display and gives it back only while that display still has the frame it
 * was saved with. Equality compares two memories entry by entry, and text keys are normalised
 * here.
 */
#include "Capture/CaptureMemory.h"

#include "platform/text/Text.h"

namespace qel {

void CaptureRegionMemory::remember(const geometry::Rect& selection, std::uint32_t displayID, const geometry::Rect& displayFrame) {
    entries_.insert_or_assign(displayID, Entry{displayFrame, selection});
}

std::optional<geometry::Rect> CaptureRegionMemory::region(std::uint32_t displayID, const geometry::Rect& displayFrame) const {
    const auto it = entries_.find(displayID);
    if (it == entries_.end() || !sameStoredForm(it->second.displayFrame, displayFrame)) return std::nullopt;
    return it->second.selection;
}

bool operator==(const CaptureRegionMemory& a, const CaptureRegionMemory& b) {
    // With equal sizes and unique ids, looking up each entry of one map in the other is enough.
    if (a.entries_.size() != b.entries_.size()) return false;
    for (const auto& [id, e] : a.entries_) {
        const auto it = b.entries_.find(id);
        if (it == b.entries_.end() || !sameStoredForm(it->second.displayFrame, e.displayFrame) ||
            !sameStoredForm(it->second.selection, e.selection)) {
            return false;
        }
    }
    return true;
}

namespace detail {
// NFC makes a precomposed é and e plus a combining accent the same key.
std::string canonicalKey(std::string_view key) { return text::nfc(key); }
}  // namespace detail

}  // namespace qel
