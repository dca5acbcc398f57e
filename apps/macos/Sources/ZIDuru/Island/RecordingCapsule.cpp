/*
 * Turns the microphone state, pause flag and input level into four whole-point bar heights.
 */
#include "Island/RecordingCapsule.h"

#include <algorithm>

#include "platform/numeric/Numeric.h"

namespace qel {

std::array<double, 4> RecordingCapsule::meter() const {
    if (!microphone) return {meterOff, meterOff, meterOff, meterOff};
    double drive = 0;
    if (!paused && level > 0) drive = std::min(level, 1.0) * (meterCeiling - meterFloor);
    static constexpr std::array<double, 4> kWeights{0.55, 1.0, 0.8, 0.45};
    std::array<double, 4> bars{};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // At level 0.5 `drive` is 5.5, so the bars come out as 6, 9, 7 and 5.
        bars[i] = numeric::roundHalfAwayFromZero(meterFloor + drive * kWeights[i]);
    }
    return bars;
}

}  // namespace qel
