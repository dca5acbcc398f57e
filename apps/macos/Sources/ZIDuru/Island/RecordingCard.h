#pragma once
// The island's recording card: the finished recording it shows (source and steps), the kept part of
// the movie (the trim, with its rules for handles, nudges, the highlighted step and where playback
// starts), and the card's metrics: player fit, film-strip frame count and the hover bubble over the
// strip. Times are seconds from the start of the movie; lengths are points; card coordinates have y
// growing downward. Plain values: no clock, no I/O. For finite input the trim always stays inside the
// movie and at least `shortest` long.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Island/IslandMetrics.h"
#include "Windows/ScreenGeometry.h"
#include "platform/enums/RawValues.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct RecordingCardStep {
    enum class Kind { click, key, app, change, narration };

    double time = 0;  // never below 0
    Kind kind = Kind::click;
    std::string text;

    RecordingCardStep() = default;
    // A time at or below 0 (or NaN) becomes 0.
    RecordingCardStep(double time, Kind kind, std::string text);
    friend bool operator==(const RecordingCardStep&, const RecordingCardStep&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::RecordingCardStep::Kind> {
    static constexpr std::string_view name = "Kind";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::RecordingCardStep::Kind>>({
        {qel::RecordingCardStep::Kind::click, "click"},
        {qel::RecordingCardStep::Kind::key, "key"},
        {qel::RecordingCardStep::Kind::app, "app"},
        {qel::RecordingCardStep::Kind::change, "change"},
        {qel::RecordingCardStep::Kind::narration, "narration"},
    });
};

namespace qel {

struct RecordingCardSource {
    std::string id;
    std::filesystem::path movie;
    double duration = 0.1;       // never below 0.1
    std::int64_t pixelWidth = 1;   // never below 1
    std::int64_t pixelHeight = 1;  // never below 1
    WindowSize pointSize;          // the recorded area in points
    std::optional<std::string> appName;
    std::vector<RecordingCardStep> steps;  // ascending by time
    bool narration = false;
    std::optional<std::string> saveFolder;  // none: the shell's default folder
    std::vector<std::string> notes;

    RecordingCardSource() = default;
    // Duration raised to 0.1, pixel sides under 2 taken as 1, steps sorted by time keeping the given
    // order of equal times.
    RecordingCardSource(std::string id, std::filesystem::path movie, double duration, std::int64_t pixelWidth,
                        std::int64_t pixelHeight, WindowSize pointSize, std::optional<std::string> appName,
                        std::vector<RecordingCardStep> steps, bool narration, std::optional<std::string> saveFolder,
                        std::vector<std::string> notes);

    double aspect() const { return static_cast<double>(pixelWidth) / static_cast<double>(pixelHeight); }
    friend bool operator==(const RecordingCardSource&, const RecordingCardSource&) = default;
};

struct RecordingTrim {
    enum class End { start, end };
    static constexpr double slack = 0.05;  // tolerance of every "inside the trim" test

    double start = 0;
    double end = 0;

    double length() const { return end - start; }
    // [round(start × 10), round(end × 10)], halves away from zero: the trim to a tenth of a second. A
    // non-finite or out-of-range bound gives 0 in its place.
    std::vector<std::int64_t> key() const;
    // Two asks are about one range when their keys are equal.
    std::vector<std::int64_t> askKey() const { return key(); }
    bool keeps(double time) const { return start - slack <= time && time <= end + slack; }
    friend bool operator==(const RecordingTrim&, const RecordingTrim&) = default;
};

struct RecordingCardState {
    RecordingCardSource source;
    RecordingTrim trim;

    explicit RecordingCardState(RecordingCardSource source);

    void setSaveFolder(std::optional<std::string> folder) { source.saveFolder = std::move(folder); }
    // The shortest trim: 1 s, or the whole movie when it is shorter.
    double shortest() const;
    // The step of one nudge: 1 s with shift, else 0.1 s.
    static double nudge(bool shift) { return shift ? 1.0 : 0.1; }
    // Moves one handle within its bounds (the movie's duration wins over the shortest length for the
    // end handle; the shortest length wins for the start handle) and returns the value stored. A NaN
    // time leaves the handle where it is.
    double setTrim(RecordingTrim::End handle, double time);
    double nudge(RecordingTrim::End handle, double delta);
    void resetTrim();
    bool isTrimmed() const;
    // False for an index outside the steps.
    bool keeps(std::int64_t step) const;
    // The latest kept step that has begun by `time`, with 0.05 s of lead.
    std::optional<std::size_t> step(double time) const;
    // The playhead itself inside the trim; else the trim's start.
    double playStart(double from) const;
    double clamped(double time) const;

    friend bool operator==(const RecordingCardState&, const RecordingCardState&) = default;
};

namespace IslandMetrics {

inline constexpr double recordingCardWidth = 632;
inline constexpr WindowSize recordingPlayerRoom{260, 200};
inline constexpr double recordingPlayerRadius = 10;
inline constexpr double recordingInset = 8;
inline constexpr double recordingBodyGap = 12;
inline constexpr double recordingBodyTop = 4;
inline constexpr double recordingStepHeight = 28;
inline constexpr double recordingStepGap = 1;
inline constexpr double recordingStepsHeader = 22;
inline constexpr double recordingSectionGap = 10;
inline constexpr double recordingFilmHeight = 32;
inline constexpr double recordingMarksBand = 12;
inline constexpr double recordingTrackHeight = 44;
inline constexpr double recordingFilmRadius = 6;
inline constexpr double recordingFrameHeight = 32;
inline constexpr double recordingHandleWidth = 10;
inline constexpr double recordingRangeEdge = 3;
inline constexpr double recordingClockGap = 8;
inline constexpr double recordingAskHeight = 32;
inline constexpr double recordingAskTop = 2;
inline constexpr double recordingAskBottom = 2;
inline constexpr double recordingQuickAskHeight = 24;
inline constexpr double recordingQuickAskGap = 8;
inline constexpr double recordingAnswerTop = 6;
inline constexpr double recordingAnswerRule = 1;
inline constexpr double recordingAnswerHeader = 28;
inline constexpr double recordingAnswerCap = 160;
inline constexpr double recordingAnswerIndent = 30;
inline constexpr double recordingAnswerTextTop = 2;
inline constexpr double recordingAnswerTextBottom = 4;
inline constexpr double recordingNotesCap = 72;
inline constexpr double recordingChromeHeight = 222;  // the card's fixed height, one row of quick asks included
inline constexpr double recordingBubbleRadius = 8;
inline constexpr double recordingBubblePadding = 4;
inline constexpr double recordingBubbleLabel = 22;
inline constexpr double recordingBubbleGap = 8;

// The size class of the frame preview over a film strip.
struct RecordingBubbleSize {
    double width = 0;      // the image width
    double maxHeight = 0;  // the highest the image may be

    static constexpr RecordingBubbleSize card() { return {192, 120}; }
    static constexpr RecordingBubbleSize lightbox() { return {256, 160}; }
    // Full width, as high as the aspect asks up to the cap.
    WindowSize frame(double aspect) const;
    friend bool operator==(const RecordingBubbleSize&, const RecordingBubbleSize&) = default;
};

// The card fitted into the room: the answer shrinks first (down to the shell's answer minimum), then the
// notes (down to 16), then the player (never below 44, and one of 44 or less not at all). `answer` is
// the measured answer text (none: no answer shown), `notes` and `quickAsks` measured heights, `player`
// the player's room. When even that does not fit, the height is the room's and the content is taller.
ShellCardLayout recordingCardLayout(double aspect, WindowSize player, std::optional<double> answer, double notes,
                                    double quickAsks, WindowSize room);
// The answer slot for an answer text of the given height.
double recordingAnswerSlot(double text);
// The movie fitted into the room, whole points; 0 x 0 for a room or aspect that is not positive.
WindowSize recordingPlayer(double aspect, WindowSize room);
// Frames of `film` height at the movie's aspect across the strip, at least 6.
std::int64_t recordingFilmSlots(double width, double aspect, double film);
// The whole bubble: the image with its padding and the label row under it.
WindowSize recordingBubble(WindowSize frame);
// The bubble's top-left corner, centred over the pointer, 8 from the sides and above the strip.
geometry::Point recordingBubbleOrigin(double x, double stripTop, WindowSize size, WindowSize bounds);

}  // namespace IslandMetrics

}  // namespace qel
