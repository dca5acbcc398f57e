/*
 * Maps points to carets and a pair of carets to text and rectangles. Hit testing picks a line by
 * its box and then a character by the caret positions the glyphs supply. In the other direction,
 * one function resolves the two carets into a character range per available paragraph, and the
 * paragraph list, the text and the rectangles are all derived from those ranges, so they cover the
 * same characters.
 */
#include "CaptureText/CaptureTextCharacters.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

// Member order is the ranking: the defaulted comparison looks at dy first and at dx only when dy
// is equal.
struct Distance {
    double dy = 0;
    double dx = 0;
    friend auto operator<=>(const Distance&, const Distance&) = default;
};

// Each part is 0 while the point lies within the box on that axis. For a box from y 10 to 30, a
// point at y 35 has a dy of 5.
Distance distanceTo(const Rect& box, Point p) {
    return {std::max({0.0, box.minY() - p.y, p.y - box.maxY()}), std::max({0.0, box.minX() - p.x, p.x - box.maxX()})};
}

bool inLayout(const CaptureTextLayout& layout, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < layout.count();
}

}  // namespace

std::optional<CaptureTextCaret> caretAt(const CaptureTextLayout& layout, Point point, const CaptureTextGlyphs& glyphs,
                                        const std::set<std::size_t>& available) {
    if (layout.isEmpty() || available.empty()) return std::nullopt;
    const CaptureTextParagraph::Line* nearest = nullptr;
    std::size_t nearestParagraph = 0;
    Distance best;
    // The set iterates in ascending order and a later line must be strictly nearer, so a tie stays
    // with the lowest paragraph and its earliest line.
    for (std::size_t i : available) {
        if (i >= layout.count()) continue;
        for (const auto& line : layout[i].lines) {
            const Distance d = distanceTo(line.box, point);
            // NaN distances never win: a point of NaN finds nothing.
            if (nearest == nullptr ? !(std::isnan(d.dy) || std::isnan(d.dx)) : d < best) {
                nearest = &line;
                nearestParagraph = i;
                best = d;
            }
        }
    }
    if (nearest == nullptr) return std::nullopt;
    const std::vector<double> carets = glyphs.carets(*nearest);
    std::size_t index = 0;
    // Needs at least one caret position for the line, as front() is read unchecked.
    double bestGap = std::abs(carets.front() - point.x);
    for (std::size_t k = 1; k < carets.size(); ++k) {
        const double gap = std::abs(carets[k] - point.x);
        if (gap < bestGap) {
            bestGap = gap;
            index = k;
        }
    }
    // The caret's index counts from the line's start, so the line's range start is added: index 2
    // on a line starting at 12 is offset 14 in the paragraph.
    return CaptureTextCaret{static_cast<std::int64_t>(nearestParagraph), static_cast<std::int64_t>(nearest->rangeStart + index)};
}

std::optional<std::size_t> lineAt(const CaptureTextLayout& layout, Point point, std::int64_t paragraph, double slack) {
    if (!inLayout(layout, paragraph)) return std::nullopt;
    const auto& lines = layout[static_cast<std::size_t>(paragraph)].lines;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].box.insetBy(-slack, -slack).contains(point)) return k;
    }
    return std::nullopt;
}

std::vector<CaptureTextCharacters::Part> CaptureTextCharacters::parts(const CaptureTextLayout& layout,
                                                                      const std::set<std::size_t>& available) const {
    const CaptureTextCaret lo = lower();
    const CaptureTextCaret up = upper();
    // Only negative offsets are handled here; the upper limit depends on each paragraph's length
    // and is applied in the loop.
    const auto start = static_cast<std::size_t>(std::max<std::int64_t>(lo.offset, 0));
    const auto end = static_cast<std::size_t>(std::max<std::int64_t>(up.offset, 0));
    std::vector<Part> out;
    if (up.paragraph < 0 || layout.isEmpty()) return out;
    const std::int64_t first = std::max<std::int64_t>(lo.paragraph, 0);
    const std::int64_t last = std::min<std::int64_t>(up.paragraph, static_cast<std::int64_t>(layout.count()) - 1);
    for (std::int64_t i = first; i <= last; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (!available.contains(index)) continue;
        const std::size_t n = text::graphemeCount(layout[index].text);
        // Only the end paragraphs are cut. Carets (1, 5) and (3, 2) give paragraph 1 from 5 to its
        // end, all of paragraph 2, and characters 0 to 2 of paragraph 3.
        const std::size_t from = i == lo.paragraph ? std::min(n, start) : 0;
        const std::size_t to = i == up.paragraph ? std::min(n, end) : n;
        // Empty ranges are dropped, so a selection starting at the very end of a paragraph does
        // not list that paragraph, and the joined text gets no stray blank line.
        if (from < to) out.push_back({index, from, to});
    }
    return out;
}

std::vector<std::size_t> CaptureTextCharacters::paragraphs(const CaptureTextLayout& layout,
                                                           const std::set<std::size_t>& available) const {
    std::vector<std::size_t> out;
    for (const Part& p : parts(layout, available)) out.push_back(p.paragraph);
    return out;
}

std::string CaptureTextCharacters::text(const CaptureTextLayout& layout, const std::set<std::size_t>& available) const {
    std::string out;
    bool first = true;
    for (const Part& p : parts(layout, available)) {
        // Split into the same units that the ranges were counted in; indexing bytes here would cut
        // characters apart.
        const std::vector<std::string> chars = text::graphemes(layout[p.paragraph].text);
        if (!first) out += "\n\n";
        first = false;
        for (std::size_t k = p.from; k < p.to && k < chars.size(); ++k) out += chars[k];
    }
    return out;
}

std::vector<Rect> CaptureTextCharacters::rects(const CaptureTextLayout& layout, const CaptureTextGlyphs& glyphs,
                                               const std::set<std::size_t>& available) const {
    std::vector<Rect> out;
    for (const Part& p : parts(layout, available)) {
        for (const auto& line : layout[p.paragraph].lines) {
            const std::size_t a = std::max(p.from, line.rangeStart);
            const std::size_t b = std::min(p.to, line.rangeEnd);
            if (a >= b) continue;
            const std::vector<double> carets = glyphs.carets(line);
            // Held to the last caret in case the glyphs supply fewer positions than the line has
            // characters. The list must not be empty, or size() - 1 would wrap around.
            const std::size_t ia = std::min(a - line.rangeStart, carets.size() - 1);
            const std::size_t ib = std::min(b - line.rangeStart, carets.size() - 1);
            const double x0 = carets[ia];
            const double x1 = carets[ib];
            out.emplace_back(x0, line.box.minY(), std::max(1.0, x1 - x0), line.box.height());
        }
    }
    return out;
}

}  // namespace qel
