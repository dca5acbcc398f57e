#pragma once
// A finished recording described for the assistant in Markdown (always English): a header with the app,
// the recorded range, size, narration and what happened to the movie; the key-frame pictures sent along;
// and the steps with their times. Capped at 12000 characters by dropping whole trailing step lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Recording/Engine/RecordingSteps.h"
#include "Recording/Engine/SecondsRange.h"

namespace qel {

struct RecordingContext {
    struct Keyframe {
        double time = 0;
        std::string fileName;
        friend bool operator==(const Keyframe&, const Keyframe&) = default;
    };

    struct Video {
        enum class Kind { attached, tooLarge, notSent };
        Kind kind = Kind::notSent;
        std::string fileName;  // only for `attached`

        static Video attached(std::string fileName) { return {Kind::attached, std::move(fileName)}; }
        static Video of(Kind kind) { return {kind, {}}; }
        friend bool operator==(const Video& a, const Video& b) {
            return a.kind == b.kind && (a.kind != Kind::attached || a.fileName == b.fileName);
        }
    };

    std::optional<std::string> app;
    SecondsRange range;
    double duration = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    RecordingNarration narration;
    std::vector<RecordingStep> steps;
    std::vector<Keyframe> keyframes;
    Video video;

    std::string markdown() const;
    // The recording clock's text of a time: M:SS, or H:MM:SS from an hour on.
    static std::string timestamp(double seconds);
    // One line for a step: "Click button \"Save\" (at 42% × 17%)", "Press Control+Shift+Tab", ...
    static std::string describe(const RecordingStep::Kind& kind);

    friend bool operator==(const RecordingContext&, const RecordingContext&) = default;
};

}  // namespace qel
