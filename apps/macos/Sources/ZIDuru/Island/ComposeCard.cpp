/*
 * Keeps the compose draft within its file limit and works out the scrolling of the chip row. A
 * draft's files change through attach and remove, which can also replace or clear the note. For
 * the row, cut finds the chips not clear of either end, and the two reveal functions turn that
 * result into a clamped offset.
 */
#include "Island/ComposeCard.h"

#include <algorithm>
#include <cmath>

#include "Island/IslandMetrics.h"
#include "platform/text/Characters.h"

namespace qel {

ComposeDraft::ComposeDraft(std::string text, std::vector<FileRef> files) : text(std::move(text)), files_(std::move(files)) {
    if (files_.size() > maxFiles) files_.resize(maxFiles);
}

bool ComposeDraft::canRun() const {
    if (!files_.empty()) return true;
    const std::u32string scalars = text::toScalars(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return !text::isWhitespaceOrNewline(c); });
}

void ComposeDraft::attach(const std::vector<FileRef>& files) {
    // The comparison keeps the unsigned subtraction from wrapping. With 8 files held and 5
    // offered, room is 2, so two are appended and the limit note is set.
    const std::size_t room = maxFiles > files_.size() ? maxFiles - files_.size() : 0;
    const std::size_t taken = std::min(room, files.size());
    files_.insert(files_.end(), files.begin(), files.begin() + static_cast<std::ptrdiff_t>(taken));
    if (taken < files.size()) {
        note = Note{Note::Limit{}};
    } else {
        note.reset();
    }
}

void ComposeDraft::remove(std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= files_.size()) return;
    files_.erase(files_.begin() + index);
    note.reset();
}

CommandProgressActionEvent::Compose ComposeDraft::input() const { return {text, files_}; }

double ComposeChipRow::left(std::size_t index) const {
    double before = 0;
    for (std::size_t k = 0; k < index && k < widths_.size(); ++k) before += widths_[k];
    // One gap precedes each chip after the first: with margin 6 and widths 50 and 60, chip 1
    // starts at 6 + 50 + 4 = 60.
    return margin_ + before + gap * static_cast<double>(index);
}

double ComposeChipRow::right(std::size_t index) const {
    return index < widths_.size() ? left(index) + widths_[index] : left(index);
}

ComposeChipRow::Cut ComposeChipRow::cut(double offset, double container) const {
    Cut out;
    out.container = container;
    const std::size_t n = widths_.size();
    if (offset > tolerance && n > 0) {
        // Left edges grow with the index, so scanning down finds the last chip that starts before
        // the end of the leading clear zone.
        for (std::size_t i = n; i-- > 0;) {
            if (left(i) < offset + clear - tolerance) {
                out.leading = i;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (right(i) > offset + container - clear + tolerance) {
            out.trailing = i;
            break;
        }
    }
    return out;
}

double ComposeChipRow::clampOffset(double offset, double container) const {
    const double largest =
        widths_.empty() ? std::max(0.0, -container) : std::max(0.0, right(widths_.size() - 1) + margin_ - container);
    // `largest` is at least 0, so a row that fits stays at offset 0.
    return std::min(largest, std::max(offset, 0.0));
}

std::optional<double> ComposeChipRow::offsetRevealingLeading(const Cut& cut) const {
    if (!cut.leading || *cut.leading >= widths_.size()) return std::nullopt;
    return clampOffset(right(*cut.leading) - cut.container + clear, cut.container);
}

std::optional<double> ComposeChipRow::offsetRevealingTrailing(const Cut& cut) const {
    if (!cut.trailing || *cut.trailing >= widths_.size()) return std::nullopt;
    return clampOffset(left(*cut.trailing) - clear, cut.container);
}

namespace IslandMetrics {

double composeCardWidth(double ideal) { return std::min(maxCardWidth, std::max(composeMinWidth, std::ceil(ideal))); }

double composeFieldHeight(std::int64_t lines, double lineHeight) {
    const double n = static_cast<double>(std::clamp<std::int64_t>(lines, 1, composeMaxLines));
    return std::ceil(n * lineHeight + 12);
}

double composeCardHeight(double note, double field, bool chips) {
    // A field of 32 with no note or chips gives 2 + 4 + 32 + 40 + 4 + 32 = 114; chips raise it to
    // 146.
    return std::min(400.0, std::ceil(note + 2 + 4 + field + (chips ? 32 : 0) + 40 + 4 + 32));
}

}  // namespace IslandMetrics

}  // namespace qel
