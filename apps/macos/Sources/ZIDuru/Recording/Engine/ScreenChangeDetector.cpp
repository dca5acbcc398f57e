/*
 * Compares each sample with two earlier ones: the previous sample tells whether the screen is
 * still, the reference whether it has changed. A large enough difference from the reference opens
 * a change, and a run of still samples closes it and makes the settled screen the new reference.
 * Whatever is open at the end goes through finish.
 */
#include "Recording/Engine/ScreenChangeDetector.h"

#include <algorithm>
#include <cstdlib>

namespace qel {

namespace {
constexpr std::int64_t kCellTolerance = 18;
constexpr double kStillness = 0.01;
constexpr double kChange = 0.04;
constexpr double kSettleTime = 0.5;
}  // namespace

double ScreenChangeDetector::Signature::difference(const Signature& other, std::int64_t tolerance) const {
    if (values.empty() || values.size() != other.values.size()) return 1;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int delta = std::abs(static_cast<int>(values[i]) - static_cast<int>(other.values[i]));
        if (delta > tolerance) ++differing;
    }
    return static_cast<double>(differing) / static_cast<double>(values.size());
}

std::optional<RecordingScreenChange> ScreenChangeDetector::observe(const Signature& signature, double time) {
    if (!reference_) {
        reference_ = signature;
        previous_ = signature;
        return std::nullopt;
    }
    const bool still = !previous_ || signature.difference(*previous_, kCellTolerance) <= kStillness;
    if (!changeStart_) {
        // The reference stays put below the threshold, so slow drift adds up until it counts; with
        // 576 cells, 24 must differ.
        if (signature.difference(*reference_, kCellTolerance) >= kChange) {
            changeStart_ = time;
            stillSince_ = still ? std::optional<double>(time) : std::nullopt;
        }
        previous_ = signature;
        return std::nullopt;
    }
    if (!still) {
        stillSince_.reset();
        previous_ = signature;
        return std::nullopt;
    }
    // Stillness counts from the first still sample: a jump at 1.0 followed by still samples at
    // 1.25, 1.5 and 1.75 is reported at 1.75 as settled at 1.25.
    const double since = stillSince_.value_or(time);
    stillSince_ = since;
    if (time - since < kSettleTime) {
        previous_ = signature;
        return std::nullopt;
    }
    const double fraction = signature.difference(*reference_, kCellTolerance);
    const double start = *changeStart_;
    // Moved even when the change is dropped, so a small remainder becomes part of the new
    // reference.
    reference_ = signature;
    previous_ = signature;
    changeStart_.reset();
    stillSince_.reset();
    if (fraction < kChange) return std::nullopt;
    return RecordingScreenChange{start, since, fraction};
}

std::optional<RecordingScreenChange> ScreenChangeDetector::finish(double lastTime) {
    std::optional<RecordingScreenChange> change;
    if (changeStart_ && reference_ && previous_) {
        const double fraction = previous_->difference(*reference_, kCellTolerance);
        if (fraction >= kChange) {
            const double start = *changeStart_;
            // A change still moving settles at the last time given.
            change = RecordingScreenChange{start, std::max(start, stillSince_.value_or(lastTime)), fraction};
        }
    }
    changeStart_.reset();
    return change;
}

}  // namespace qel
