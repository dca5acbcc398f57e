#pragma once
// The readable steps of a take: clicks, key presses, bursts of typing (with bare Delete applied as a
// correction), app and window switches, screen changes and narration lines, in time order, each with
// the movie moment whose frame shows it best (kept within the movie). Also the narration outcome the
// shell's transcription produces. Pure values; nothing fails.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Recording/Engine/RecordingInput.h"
#include "Recording/Engine/SecondsRange.h"

namespace qel {

struct RecordingStep {
    struct Click {
        RecordingClick click;
        friend bool operator==(const Click&, const Click&) = default;
    };
    struct Keys {
        RecordingModifiers modifiers;
        RecordingKey key;
        friend bool operator==(const Keys&, const Keys&) = default;
    };
    struct Typing {
        std::string text;
        friend bool operator==(const Typing&, const Typing&) = default;
    };
    struct AppSwitch {
        std::string name;
        friend bool operator==(const AppSwitch&, const AppSwitch&) = default;
    };
    struct WindowSwitch {
        std::string title;
        friend bool operator==(const WindowSwitch&, const WindowSwitch&) = default;
    };
    struct Narration {
        std::string text;
        friend bool operator==(const Narration&, const Narration&) = default;
    };
    struct ScreenChange {
        friend bool operator==(const ScreenChange&, const ScreenChange&) = default;
    };
    using Kind = std::variant<Click, Keys, Typing, AppSwitch, WindowSwitch, Narration, ScreenChange>;

    double time = 0;
    double end = 0;
    double frameTime = 0;
    Kind kind;

    friend bool operator==(const RecordingStep&, const RecordingStep&) = default;
};

struct RecordingNarrationLine {
    double time = 0;
    double end = 0;
    std::string text;
    friend bool operator==(const RecordingNarrationLine&, const RecordingNarrationLine&) = default;
};

// What the transcription gave: lines, or why there are none.
struct RecordingNarration {
    enum class Outcome { transcribed, microphoneOff, notAllowed, unavailable, failed };

    Outcome outcome = Outcome::transcribed;
    std::vector<RecordingNarrationLine> transcribedLines;  // only for `transcribed`

    static RecordingNarration transcribed(std::vector<RecordingNarrationLine> lines) {
        return {Outcome::transcribed, std::move(lines)};
    }
    static RecordingNarration of(Outcome outcome) { return {outcome, {}}; }

    // The lines of a transcription; empty for every other outcome.
    std::vector<RecordingNarrationLine> lines() const;

    friend bool operator==(const RecordingNarration& a, const RecordingNarration& b);
};

namespace RecordingSteps {

// Typed text at most this far apart (seconds) is one typing step.
inline constexpr double typingGap = 2;

// Events in any order; changes and lines in the order given. Steps sorted by time, stable.
std::vector<RecordingStep> make(const std::vector<RecordingInputEvent>& events,
                                const std::vector<RecordingScreenChange>& changes,
                                const std::vector<RecordingNarrationLine>& narration, double duration);

// The steps whose time lies in [lower - 0.05, upper + 0.05], in the order given.
std::vector<RecordingStep> kept(const std::vector<RecordingStep>& steps, SecondsRange range);

}  // namespace RecordingSteps

}  // namespace qel
