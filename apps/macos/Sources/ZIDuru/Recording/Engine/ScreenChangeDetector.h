#pragma once
// Finds noticeable, settled changes of the recorded screen. The shell samples the area every quarter
// second, reduces each sample to a grid of 8-bit cell values (32 x 18, the same cell order every time)
// and feeds it here; a change is reported once the screen has been still for half a second, with the
// time it began, the time it settled and the share of cells that changed. The first sample only sets the
// reference; a change that goes back to the old screen is dropped.

#include <cstdint>
#include <optional>
#include <vector>

#include "Recording/Engine/RecordingInput.h"

namespace qel {

class ScreenChangeDetector {
public:
    static constexpr std::int64_t columns = 32;
    static constexpr std::int64_t rows = 18;
    static constexpr double interval = 0.25;

    struct Signature {
        std::int64_t columns = 0;
        std::int64_t rows = 0;
        std::vector<std::uint8_t> values;

        // Share of positions whose values differ by more than `tolerance`; 1 when this signature is empty
        // or the two differ in length.
        double difference(const Signature& other, std::int64_t tolerance) const;
        friend bool operator==(const Signature&, const Signature&) = default;
    };

    ScreenChangeDetector() = default;

    // One sample, in time order.
    std::optional<RecordingScreenChange> observe(const Signature& signature, double time);
    // The change still in progress when the recording stops, if it amounts to one.
    std::optional<RecordingScreenChange> finish(double lastTime);

private:
    std::optional<Signature> reference_;
    std::optional<Signature> previous_;
    std::optional<double> changeStart_;
    std::optional<double> stillSince_;
};

}  // namespace qel
