/*
 * Decides how two signatures of the same size relate. Sampled cells vote for offsets, the
 * strongest few are verified cell by cell, and one sole survivor becomes a move; stillness is
 * tested only when no offset survives. Known static bands narrow the rows and segments looked at,
 * and a found move passes through LongScreenshotStatics::detect to give the bands reported with
 * it. The steps share one scratch object per thread, each working in its own buffers.
 */
#include "LongScreenshot/LongScreenshotMatcher.h"

#include <algorithm>
#include <cmath>

#include "LongScreenshot/LongScreenshotStatics.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

struct Candidate {
    std::int64_t offset = 0;
    std::int32_t votes = 0;
};

// Tallies of one segment over an overlap.
struct SegmentTally {
    // For a cell of A, "in place" means the same row of B and "moved" means row r + d of B.
    // Statics are informative cells equal in place. Matching cells equal the moved cell, and the
    // two moved counts take just those that also differ in place, so unchanged background cannot
    // pass as movement.
    std::int64_t segment = 0;
    std::int64_t statics = 0;
    std::int64_t matching = 0;
    std::int64_t movedNew = 0;
    std::int64_t movedInformative = 0;
    std::int64_t mismatching = 0;
    std::int64_t mismatchingInformative = 0;
};

struct StillTally {
    std::int64_t informativeA = 0;
    std::int64_t informativeB = 0;
    std::int64_t informativeEither = 0;
    std::int64_t unchangedEither = 0;
};

// Per-thread scratch, so matching a frame allocates nothing once the buffers have grown.
struct Scratch {
    // Indexed by offset + rows, so that negative offsets fit.
    std::vector<std::int32_t> votes;
    std::vector<Candidate> candidates;
    std::vector<std::int64_t> offsets;
    std::vector<std::int64_t> passing;
    std::vector<SegmentTally> tallies;
    std::vector<SegmentTally> order;
    std::vector<StillTally> still;
};

// Callers on one thread get the same object. That works while nested calls keep to separate
// members: match walks offsets and fills passing while verifies uses tallies and order, and
// isStill uses still. Sharing a buffer between them would overwrite data still in use.
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

LongScreenshotRowRange clampRange(LongScreenshotRowRange r, std::int64_t lo, std::int64_t hi) {
    const std::int64_t a = std::clamp(r.lower, lo, hi);
    return {a, std::clamp(r.upper, a, hi)};
}

}  // namespace

// Segment k covers columns c * k / n up to c * (k + 1) / n. With 8 segments over 800 columns, left
// 150 and right 120, segment 0 ends at 100 and is dropped, segment 1 ends at 200 and stays;
// segment 7 starts at 700, past 680, and is dropped. The result is {1, 7}.
LongScreenshotRowRange LongScreenshotMatcher::movingSegments(std::int64_t n, std::int64_t c, const Static& known) {
    if (n < 1 || c < 1) return {0, std::max<std::int64_t>(n, 0)};
    std::int64_t lower = 0;
    if (known.left > 0) {
        lower = n;
        for (std::int64_t k = 0; k < n; ++k)
            if (c * (k + 1) / n > known.left) {
                lower = k;
                break;
            }
    }
    std::int64_t upper = n;
    if (known.right > 0) {
        upper = 0;
        for (std::int64_t k = n - 1; k >= 0; --k)
            if (c * k / n < c - known.right) {
                upper = k + 1;
                break;
            }
    }
    if (lower >= upper) return {0, n};
    return {lower, upper};
}

void LongScreenshotMatcher::strongestOffsets(const LongScreenshotSignature& a, const LongScreenshotSignature& b,
                                             LongScreenshotRowRange region, LongScreenshotRowRange movingSegs,
                                             std::vector<std::int64_t>& out) {
    out.clear();
    const std::int64_t lo = region.lower;
    const std::int64_t hi = region.upper;
    // Largest shift that still leaves minimumOverlap rows in common: a region of 100 rows allows
    // offsets from -76 to 76.
    const std::int64_t span = region.count() - minimumOverlap;
    const std::int64_t rows = a.rows();
    if (rows <= 0 || a.segments() <= 0 || span <= 0 || movingSegs.count() <= 0) return;

    Scratch& s = scratch();
    s.votes.assign(static_cast<std::size_t>(2 * rows + 1), 0);
    // Lookups in another frame's index miss the cache; fetch the first probe slot a few samples ahead.
    const auto& samples = a.votesSample();
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i + kAhead < samples.size()) b.prefetchSlot(samples[i + kAhead].hash);
        const auto& sample = samples[i];
        const std::int64_t seg = sample.segment;
        const std::int64_t r = sample.row;
        if (!movingSegs.contains(seg) || r < lo || r >= hi) continue;
        // A cell equal in place gives no sign of movement, so fixed content and plain background
        // do not vote.
        if (a.cell(r, seg) == b.cell(r, seg)) continue;
        const std::int32_t found = b.rowOf(sample.key, sample.hash);
        // The range test also drops a lookup result outside the region; both rows then lie inside
        // the frame, which keeps the index within the votes buffer.
        if (found >= lo && found < hi) ++s.votes[static_cast<std::size_t>(found - r + rows)];
    }
    s.candidates.clear();
    for (std::int64_t d = -span; d <= span; ++d) {
        if (d == 0) continue;
        const std::int32_t v = s.votes[static_cast<std::size_t>(d + rows)];
        // Five votes are the least that make a candidate. The stable sort below leaves equal
        // counts in ascending offset order, so results are repeatable.
        if (v > 4) s.candidates.push_back({d, v});
    }
    std::stable_sort(s.candidates.begin(), s.candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.votes > y.votes; });
    for (const auto& c : s.candidates) {
        if (out.size() == 4) break;
        // Offsets one or two rows from a stronger pick are skipped, so one peak does not use up
        // several of the four places. After 120 is picked, 121 is passed over but 123 may follow.
        const bool near = std::any_of(out.begin(), out.end(),
                                      [&](std::int64_t picked) { return std::abs(picked - c.offset) < 3; });
        if (!near) out.push_back(c.offset);
    }
}

// Works in three passes: tally each segment, set aside segments that look static or fit worst,
// then demand enough matching cells and enough rows with moved content from the rest. Signatures
// of different size, or an overlap that is too short, fail at once.
bool LongScreenshotMatcher::verifies(const LongScreenshotSignature& a, const LongScreenshotSignature& b,
                                     std::int64_t d, LongScreenshotRowRange region, LongScreenshotRowRange movingSegs) {
    if (a.rows() != b.rows() || a.segments() != b.segments()) return false;
    const LongScreenshotRowRange inFrame = clampRange(region, 0, a.rows());
    // Rows r for which both r and r + d lie in the region. For region 0 to 100, d = 30 gives 0 to
    // 70 and d = -30 gives 30 to 100.
    const LongScreenshotRowRange overlap =
        clampRange({inFrame.lower - d, inFrame.upper - d}, inFrame.lower, inFrame.upper);
    const LongScreenshotRowRange segs = clampRange(movingSegs, 0, a.segments());
    if (overlap.count() < minimumOverlap || segs.count() <= 0 || a.segments() <= 0) return false;

    Scratch& s = scratch();
    s.tallies.assign(static_cast<std::size_t>(segs.count()), SegmentTally{});
    for (std::int64_t seg = segs.lower; seg < segs.upper; ++seg)
        s.tallies[static_cast<std::size_t>(seg - segs.lower)].segment = seg;

    for (std::int64_t r = overlap.lower; r < overlap.upper; ++r) {
        for (auto& t : s.tallies) {
            const std::int64_t seg = t.segment;
            const auto av = a.cell(r, seg);
            const auto b0 = b.cell(r, seg);
            const auto b1 = b.cell(r + d, seg);
            const bool aInformative = a.isInformative(r, seg);
            const bool eitherInformative = aInformative || b.isInformative(r + d, seg);
            if (aInformative && av == b0) ++t.statics;
            if (av == b1) {
                ++t.matching;
                // A cell that also matches in place supports d only weakly, so it counts as
                // matching but not as moved. In the branch below, a cell equal in place but not at
                // r + d is left out of the mismatches, as it may belong to a fixed part.
                if (av != b0) {
                    if (aInformative) ++t.movedNew;
                    if (eitherInformative) ++t.movedInformative;
                }
            } else if (av != b0) {
                // That position of A did not change, so it says nothing against d.
                if (a.isInformative(r + d, seg) && a.cell(r + d, seg) == b1) continue;
                ++t.mismatching;
                if (eitherInformative) ++t.mismatchingInformative;
            }
        }
    }

    // Static segments: mostly in place, with little new moved content. Keep at least one segment.
    s.order.clear();
    // Ten static cells with four newly moved ones count as static, since 8 < 10; with five they do
    // not.
    for (const auto& t : s.tallies)
        if (t.statics >= 2 && 2 * t.movedNew < t.statics) s.order.push_back(t);
    std::stable_sort(s.order.begin(), s.order.end(), [](const SegmentTally& x, const SegmentTally& y) {
        // Most clearly static first, so if every segment qualifies, the one spared by the limit
        // below is the least static.
        return x.statics - x.mismatching > y.statics - y.mismatching;
    });
    const std::size_t excluded = std::min(s.order.size(), s.tallies.size() - 1);
    std::vector<SegmentTally>& kept = s.order;
    {
        // Kept = tallies minus the first `excluded` of the static order, in ascending segment order.
        thread_local std::vector<std::int64_t> excludedSegments;
        // The excluded numbers are copied out first because kept is the same vector as s.order and
        // is cleared next.
        excludedSegments.clear();
        for (std::size_t i = 0; i < excluded; ++i) excludedSegments.push_back(s.order[i].segment);
        kept.clear();
        for (const auto& t : s.tallies)
            if (std::find(excludedSegments.begin(), excludedSegments.end(), t.segment) == excludedSegments.end())
                kept.push_back(t);
        if (kept.empty()) kept = s.tallies;
    }
    const auto penalty = [](const SegmentTally& t) {
        // Informative cells are part of the plain counts too, so each weighs five in total against
        // one for a plain cell. Lower is better.
        return 4 * t.mismatchingInformative + t.mismatching - 4 * t.movedInformative - t.matching;
    };
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const SegmentTally& x, const SegmentTally& y) { return penalty(x) < penalty(y); });
    // With four or more segments left, the worst fit is dropped so that one disturbed segment
    // cannot sink a true move. It stays if it is the sole segment with newly moved content, as the
    // evidence would go with it.
    if (kept.size() >= 4) {
        const bool lastCarriesMove = kept.back().movedNew > 0;
        const auto carrying =
            std::count_if(kept.begin(), kept.end(), [](const SegmentTally& t) { return t.movedNew > 0; });
        if (!(lastCarriesMove && carrying == 1)) kept.pop_back();
    }

    std::int64_t movedRows = 0, changedRows = 0;
    // Counts rows rather than cells, so a few busy rows cannot supply all the evidence. A row is
    // changed if some informative kept cell moved or disagrees at r + d.
    for (std::int64_t r = overlap.lower; r < overlap.upper; ++r) {
        bool moved = false, changed = false;
        for (const auto& t : kept) {
            const std::int64_t seg = t.segment;
            if (!a.isInformative(r, seg)) continue;
            const auto av = a.cell(r, seg);
            const auto b1 = b.cell(r + d, seg);
            if (av == b1 && av != b.cell(r, seg)) moved = true;
            if (av != b1) changed = true;
        }
        if (moved) ++movedRows;
        if (moved || changed) ++changedRows;
    }
    std::int64_t m = 0, x = 0, im = 0, ix = 0;
    for (const auto& t : kept) {
        m += t.matching;
        x += t.mismatching;
        im += t.movedInformative;
        ix += t.mismatchingInformative;
    }
    // Guards both divisions and rejects an overlap without any informative change. The second
    // ratio leaves out cells that are equal in place, so a large plain background cannot carry a
    // wrong offset.
    if (m + x <= 0 || im + ix <= 0) return false;
    if (static_cast<double>(m) / static_cast<double>(m + x) < minimumScore) return false;
    if (static_cast<double>(im) / static_cast<double>(im + ix) < minimumInformativeScore) return false;
    const std::int64_t share =
        numeric::clampedInt64(std::ceil(minimumEvidenceShare * static_cast<double>(changedRows)), 0, changedRows);
    // A fifth of the changed rows must show the move, and never fewer than eight: 100 changed rows
    // need 20, while 30 would need 6 and so need 8.
    return movedRows >= std::max(minimumEvidenceRows, share);
}

bool LongScreenshotMatcher::isStill(const LongScreenshotSignature& a, const LongScreenshotSignature& b,
                                    const Static& known, std::int64_t minimumInformativeCells) {
    if (a.rows() != b.rows() || a.segments() != b.segments()) return false;
    const std::int64_t rows = a.rows();
    if (rows < 1 || a.segments() < 1) return minimumInformativeCells <= 0;
    const LongScreenshotRowRange segs =
        clampRange(movingSegments(a.segments(), static_cast<std::int64_t>(a.columns().size()), known), 0, a.segments());
    const double factor = 1 - minimumStillShare;
    // Limit on changed informative cells beyond which the unchanged share must fall below
    // minimumStillShare: 10 segments by 300 rows give 301.
    const std::int64_t budget =
        numeric::clampedInt64(std::ceil(static_cast<double>(segs.count()) * static_cast<double>(rows) * factor), 0,
                              segs.count() * rows) +
        1;

    Scratch& s = scratch();
    s.still.assign(static_cast<std::size_t>(segs.count()), StillTally{});
    std::int64_t k = 0, j = 0, changedCells = 0, busyRows = 0;
    std::int64_t firstChanged = -1, lastChanged = -1;
    for (std::int64_t r = 0; r < rows; ++r) {
        std::int64_t changedInRow = 0;
        for (std::int64_t seg = segs.lower; seg < segs.upper; ++seg) {
            auto& t = s.still[static_cast<std::size_t>(seg - segs.lower)];
            const bool changed = a.cell(r, seg) != b.cell(r, seg);
            const bool ia = a.isInformative(r, seg);
            const bool ib = b.isInformative(r, seg);
            if (ia) ++t.informativeA;
            if (ib) ++t.informativeB;
            if (ia || ib) {
                ++t.informativeEither;
                ++k;
                if (!changed) {
                    ++t.unchangedEither;
                    ++j;
                }
            }
            if (changed) ++changedInRow;
        }
        if (changedInRow == 0) continue;
        changedCells += changedInRow;
        lastChanged = r;
        if (firstChanged < 0) firstChanged = r;
        if (changedInRow >= 3) ++busyRows;
        // Leaving early needs a busy row as well, because without one the small-change rule at the
        // end could still accept the frame.
        if (busyRows > 0 && k - j > budget) return false;
    }
    if (k < minimumInformativeCells) return false;
    // With nothing informative to compare, only a frame without a single changed cell is still.
    if (k == 0) return changedCells == 0;
    // One segment can veto: with 20 informative cells of which 9 are unchanged, 18 < 20 and the
    // frame is not still, even if the other segments hide the change in the overall share.
    for (const auto& t : s.still)
        if (t.informativeA >= 8 && t.informativeB >= 8 && 2 * t.unchangedEither < t.informativeEither) return false;
    const double share = static_cast<double>(j) / static_cast<double>(k);
    // Between 0.9 and 0.98 the share alone is not enough; eight rows with three or more changed
    // cells each mean not still.
    if (share >= minimumStillShare) return share >= 0.98 || busyRows < 8;

    // A small local change (a blinking caret, a hover) keeps a frame still.
    if (a.segments() < 3 || busyRows > 0 || firstChanged < 0 || j < 4) return false;
    const std::int64_t span = lastChanged - firstChanged + 1;
    // Limits on the height and cell count of the change grow with the frame: 800 rows allow a span
    // of 100 and 160 cells. The steps join up, as 320 / 8 is 40 and 240 / 5 is 48.
    if (rows >= 320) return span <= rows / 8 && changedCells <= rows / 5;
    if (rows >= 240) return span <= 40 && changedCells <= rows / 5;
    return span <= 40 && changedCells <= 48;
}

LongScreenshotMatcher::Outcome LongScreenshotMatcher::match(const LongScreenshotSignature& a,
                                                            const LongScreenshotSignature& b, const Static& known) {
    if (a.rows() != b.rows() || a.segments() != b.segments() || a.columns().size() != b.columns().size())
        return Unmatched{};
    const std::int64_t rows = a.rows();
    const std::int64_t t = std::max<std::int64_t>(known.top, 0);
    const std::int64_t bt = std::max<std::int64_t>(known.bottom, 0);
    // Known bands are left out only if at least 48 rows remain. With 600 rows, top 80 and bottom
    // 40 the region is 80 to 560; with 150 rows only 30 would remain, so the whole frame is used.
    const LongScreenshotRowRange region = rows - 48 >= t + bt ? LongScreenshotRowRange{t, rows - bt} : LongScreenshotRowRange{0, rows};
    const LongScreenshotRowRange segs =
        movingSegments(a.segments(), static_cast<std::int64_t>(a.columns().size()), known);

    Scratch& s = scratch();
    strongestOffsets(a, b, region, segs, s.offsets);
    s.passing.clear();
    for (const std::int64_t d : s.offsets)
        if (verifies(a, b, d, region, segs)) s.passing.push_back(d);
    // Two or more passing offsets, as repeating content can produce, are ambiguous: the result is
    // Unmatched, without trying stillness.
    if (s.passing.size() == 1) {
        const std::int64_t d = s.passing.front();
        return Moved{d, LongScreenshotStatics::detect(a, b, d, known)};
    }
    if (s.passing.empty() && isStill(a, b, known, 0)) return Still{};
    return Unmatched{};
}

}  // namespace qel
