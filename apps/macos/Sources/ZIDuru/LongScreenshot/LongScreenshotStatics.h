#pragma once
// Once two frames are known to differ by a vertical offset, which rows at the top and bottom and which
// pixel columns at the left and right stayed in place instead of moving with the content. Never fails:
// an implausible vertical result (fewer than 48 moving rows left) gives `known` back unchanged, and frames
// of different shapes give no bands.

#include <cstdint>

#include "LongScreenshot/LongScreenshotMatcher.h"
#include "LongScreenshot/LongScreenshotSignature.h"

namespace qel {

struct LongScreenshotStatics {
    // A: the newer frame, B: the older; row r of A shows what row r + offset of B showed.
    static LongScreenshotMatcher::Static detect(const LongScreenshotSignature& a, const LongScreenshotSignature& b,
                                                std::int64_t offset, const LongScreenshotMatcher::Static& known);
};

}  // namespace qel
