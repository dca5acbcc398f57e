#pragma once
// The small capsule the island shows while recording: elapsed time, pause, microphone and a four-bar
// level meter (points). The meter clamps the level to 0...1; a NaN level draws as silence.

#include <array>
#include <optional>
#include <string>

namespace qel {

struct RecordingCapsule {
    struct Face {
        bool paused = false;
        bool microphoneOn = false;
        friend bool operator==(const Face&, const Face&) = default;
    };

    static constexpr double meterHeight = 14;
    static constexpr double meterBarWidth = 2;
    static constexpr double meterGap = 2;
    static constexpr double meterFloor = 3;
    static constexpr double meterCeiling = 14;
    static constexpr double meterOff = 2;
    static constexpr double meterWidth = 14;

    double elapsed = 0;
    bool paused = false;
    std::optional<std::string> microphone;      // none: the microphone is off
    std::optional<std::string> lastMicrophone;
    double level = 0;

    bool microphoneOn() const { return microphone.has_value(); }
    Face face() const { return Face{paused, microphoneOn()}; }
    // Bar heights, left to right: 2 each with the microphone off, 3 at silence or while paused.
    std::array<double, 4> meter() const;

    friend bool operator==(const RecordingCapsule&, const RecordingCapsule&) = default;
};

}  // namespace qel
