#pragma once
// A half-open range of pixel rows or columns, lowerBound up to (not including) upperBound. Used for grid
// rows, canvas rows and columns alike; it never reorders its bounds, so an inverted range simply counts 0.

#include <cstdint>

namespace qel {

struct LongScreenshotRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    std::int64_t count() const { return upperBound > lowerBound ? upperBound - lowerBound : 0; }
    bool isEmpty() const { return upperBound <= lowerBound; }
    bool contains(std::int64_t x) const { return x >= lowerBound && x < upperBound; }
    friend bool operator==(const LongScreenshotRange&, const LongScreenshotRange&) = default;
};

}  // namespace qel
