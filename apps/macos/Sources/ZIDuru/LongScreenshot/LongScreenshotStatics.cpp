/*
 * Compares two frames whose vertical offset is known and measures the margins that did not scroll.
 * Rows are classified inward from the top and from the bottom until one has moved, which gives the
 * two row bands. The rows between them then decide which segments stood still, and those segments
 * limit how much of the unchanged column run at each side is accepted. The rows must therefore be
 * settled before the sides.
 */
#include "LongScreenshot/LongScreenshotStatics.h"

#include <algorithm>
#include <vector>

namespace qel {

namespace {

// `weak` is an unchanged row without informative cells whose shifted counterpart lies outside the
// frame; `blank` gives no evidence either way.
enum class Kind { stayed, weak, moved, blank };

using Static = LongScreenshotMatcher::Static;

Kind classify(const LongScreenshotSignature& a, const LongScreenshotSignature& b, std::int64_t r, std::int64_t d) {
    const std::int64_t rows = a.rows();
    const std::int64_t n = a.segments();
    std::int64_t moved = 0, other = 0, stayed = 0, weak = 0;
    const bool inside = r + d >= 0 && r + d < rows;
    for (std::int64_t s = 0; s < n; ++s) {
        const auto av = a.cell(r, s);
        const auto b0 = b.cell(r, s);
        // A cell equal both in place and at the offset, such as flat background, is counted
        // nowhere, as it fits both readings.
        if (inside) {
            const auto b1 = b.cell(r + d, s);
            if (av != b0 && av == b1) ++moved;
            else if (av != b0) ++other;
            else if (av != b1) ++stayed;
        } else if (av != b0) {
            // With no shifted row to compare, any change counts as movement.
            ++moved;
        } else if (a.isInformative(r, s)) {
            ++stayed;
        } else {
            ++weak;
        }
    }
    // Tolerates a few cells that changed on their own, such as a clock in a fixed header: 12
    // stayed and 3 other is still stayed, 12 and 4 is moved.
    if (stayed > 0 && moved == 0) return stayed >= 4 * other ? Kind::stayed : Kind::moved;
    if (stayed != 0 || moved != 0 || other != 0) return Kind::moved;
    return weak > 0 ? Kind::weak : Kind::blank;
}

// The unchanged column run from one edge, up to the last informative column before the first change.
std::int64_t columnRun(const LongScreenshotSignature& a, const LongScreenshotSignature& b, bool fromLeft) {
    const auto w = static_cast<std::int64_t>(a.columns().size());
    std::int64_t run = 0;
    for (std::int64_t i = 0; i < w; ++i) {
        const auto c = static_cast<std::size_t>(fromLeft ? i : w - 1 - i);
        if (a.columns()[c] != b.columns()[c]) break;
        // Flat columns join the run only when an informative one follows: 10 unchanged columns,
        // the last informative at index 6, give 7.
        if (a.columnsInformative()[c]) run = i + 1;
    }
    return run;
}

}  // namespace

Static LongScreenshotStatics::detect(const LongScreenshotSignature& a, const LongScreenshotSignature& b,
                                     std::int64_t d, const Static& known) {
    // The loops below index both frames with A's sizes, so the shapes must agree.
    if (a.rows() != b.rows() || a.segments() != b.segments() || a.columns().size() != b.columns().size())
        return Static::none();
    const std::int64_t rows = a.rows();
    const std::int64_t n = a.segments();
    const auto w = static_cast<std::int64_t>(a.columns().size());

    // A band needs a row that positively stayed; weak rows only extend one.
    std::int64_t top = 0;
    bool sawStayed = false;
    for (std::int64_t r = 0; r < rows; ++r) {
        const Kind k = classify(a, b, r, d);
        if (k == Kind::moved) break;
        if (k == Kind::stayed) sawStayed = true;
        // Blank rows neither stop the scan nor extend the band: 40 stayed rows, 5 blank ones and
        // then a moved one give 40.
        if (k == Kind::stayed || k == Kind::weak) top = r + 1;
    }
    if (!sawStayed) top = 0;

    std::int64_t bottom = 0;
    bool sawStayedBelow = false;
    for (std::int64_t r = rows - 1; r >= 0; --r) {
        const Kind k = classify(a, b, r, d);
        if (k == Kind::moved) break;
        if (k == Kind::stayed) sawStayedBelow = true;
        if (k == Kind::stayed || k == Kind::weak) bottom = rows - r;
    }
    if (!sawStayedBelow) bottom = 0;

    // Also catches frames that hardly changed, where both scans run through nearly all rows and
    // the bands overlap.
    if (top + bottom > rows - 48) return known;

    std::vector<bool> isStatic(static_cast<std::size_t>(n), false);
    for (std::int64_t s = 0; s < n; ++s) {
        std::int64_t changed = 0, stayed = 0;
        // The bands are left out, because their fixed rows would make every segment look static.
        for (std::int64_t r = top; r < rows - bottom; ++r) {
            if (!a.isInformative(r, s)) continue;
            const auto av = a.cell(r, s);
            if (av != b.cell(r, s)) ++changed;
            else if (r + d < 0 || r + d >= rows || av != b.cell(r + d, s)) ++stayed;
        }
        // 8 stayed cells outweigh 2 changed ones but not 3.
        isStatic[static_cast<std::size_t>(s)] = stayed >= 2 && stayed >= 4 * changed;
    }

    const std::int64_t leftRun = columnRun(a, b, true);
    const std::int64_t rightRun = columnRun(a, b, false);

    std::int64_t left = 0;
    if (n > 0) {
        std::int64_t limit = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            // Segment k counts only if the run covers it whole and it stood still. The limit
            // reaches one segment further so that a band may end inside the next one: with 800
            // columns, 16 segments and a run of 120, segments 0 and 1 pass, the limit is 150 and
            // `left` is 120.
            if (leftRun < w * (k + 1) / n || !isStatic[static_cast<std::size_t>(k)]) break;
            limit = w * std::min(k + 2, n) / n;
        }
        left = std::min(leftRun, limit);
    }
    std::int64_t right = 0;
    if (n > 0) {
        std::int64_t limit = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t seg = n - 1 - k;
            // Mirror of the left side; subtracting the rounded edge from w keeps the segment
            // borders identical.
            if (rightRun < w - w * seg / n || !isStatic[static_cast<std::size_t>(seg)]) break;
            limit = w - w * (n - std::min(k + 2, n)) / n;
        }
        right = std::min(rightRun, limit);
    }
    // Sides that leave too little between them are both dropped, while the row bands stay: of 800
    // columns at least 80 must remain.
    if (w - std::max<std::int64_t>(24, w / 10) < left + right) {
        left = 0;
        right = 0;
    }
    return {top, bottom, left, right};
}

}  // namespace qel
