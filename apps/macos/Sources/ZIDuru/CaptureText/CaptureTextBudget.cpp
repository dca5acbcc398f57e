/*
 * Turns paragraphs into the ids, grid boxes and counts a payload is built from. Both counting
 * functions walk their input from the start and share one cost helper, so they agree on the limit;
 * they differ only in whether ids are given or generated.
 */
#include "CaptureText/CaptureTextBudget.h"

#include <cmath>

#include "platform/numeric/Numeric.h"
#include "platform/text/Text.h"

namespace qel::CaptureTextBudget {

namespace {
constexpr std::size_t kEntryOverhead = 24;
constexpr std::size_t kSeparator = 2;

// Cost of an entry of these lengths, added to the running total.
std::optional<std::size_t> afterEntry(std::size_t total, std::size_t taken, std::string_view id, std::string_view text) {
    // With id "p1" and a 10-unit text the cost is 2 + 10 + 24 = 36; a second such entry brings the
    // total to 36 + 36 + 2 = 74. A total of exactly the maximum still fits.
    const std::size_t cost = text::utf16Length(id) + text::utf16Length(text) + kEntryOverhead;
    const std::size_t candidate = total + cost + (taken > 0 ? kSeparator : 0);
    if (candidate > kMaxSelectionLength) return std::nullopt;
    return candidate;
}
}  // namespace

std::string paragraphID(std::size_t index) { return "p" + std::to_string(index + 1); }

std::int64_t gridValue(double v, double origin, double span) {
    const double r = numeric::roundHalfAwayFromZero((v - origin) / span * 1000);
    if (!std::isfinite(r)) return 0;
    return numeric::clampedInt64(r, 0, 1000);
}

std::optional<GridBounds> normalizedBounds(const geometry::Rect& box, const geometry::Rect& selection) {
    const geometry::Rect sel = selection.standardized();
    // Written as a negated comparison so that a NaN size is rejected too.
    if (sel.isNull() || box.isNull() || !(sel.width() > 0) || !(sel.height() > 0)) return std::nullopt;
    const geometry::Rect b = box.standardized();
    // For a selection starting at x 100 and 200 wide, a box from 150 to 250 becomes 250 to 750.
    // Edges outside are held to the grid, so a box wholly outside collapses and is rejected below.
    GridBounds g{gridValue(b.minX(), sel.minX(), sel.width()), gridValue(b.minY(), sel.minY(), sel.height()),
                 gridValue(b.maxX(), sel.minX(), sel.width()), gridValue(b.maxY(), sel.minY(), sel.height())};
    if (g.x1 >= g.x2 || g.y1 >= g.y2) return std::nullopt;
    return g;
}

std::size_t fitting(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::size_t taken = 0;
    std::size_t total = 0;
    for (const auto& [id, text] : entries) {
        if (taken == kMaxParagraphs) return kMaxParagraphs;
        const auto next = afterEntry(total, taken, id, text);
        // Stops at the first entry that does not fit; a shorter one later is not tried, as the
        // result counts a leading run.
        if (!next) return taken;
        total = *next;
        ++taken;
    }
    return taken;
}

std::size_t capacity(const std::vector<std::string>& texts) {
    std::size_t taken = 0;
    std::size_t total = 0;
    for (const std::string& text : texts) {
        if (taken == kMaxParagraphs) return kMaxParagraphs;
        // No text is skipped, so the number taken is also this text's index.
        const auto next = afterEntry(total, taken, paragraphID(taken), text);
        if (!next) return taken;
        total = *next;
        ++taken;
    }
    return taken;
}

}  // namespace qel::CaptureTextBudget
