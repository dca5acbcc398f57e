#pragma once
// Pauses, resumes and the stop of one recording on the shell's clock (seconds, one time base), and the
// three questions asked of them: the recording clock so far, whether a moment was recorded, and where a
// moment lands in the movie, which leaves the paused stretches out. Times are passed in increasing order
// and are not checked. The origin is the shell-clock time of the movie's first frame, none before it.

#include <optional>
#include <vector>

namespace qel {

struct RecordingTimeline {
    struct Pause {
        double start = 0;
        std::optional<double> end;  // none while the pause lasts
        friend bool operator==(const Pause&, const Pause&) = default;
    };

    std::vector<Pause> pauses;  // in the order they began; only the last may be open
    std::optional<double> stop;

    bool isPaused() const;
    // Ignored after the stop and while paused.
    void pause(double at);
    // Closes the open pause, never before its start; ignored after the stop or without an open pause.
    void resume(double at);
    // The earliest stop wins.
    void stopAt(double at);

    bool isPaused(double at) const;
    // Not in a pause and not at or after the stop.
    bool includes(double t) const;
    // The moment with the finished pauses taken out.
    double continuous(double t) const;
    // The recording clock: stands still while paused and after the stop; 0 without an origin, never negative.
    double elapsed(double at, std::optional<double> origin) const;
    // None without an origin, for a paused or stopped moment, or more than a quarter second before the
    // first frame (which moments closer than that land on).
    std::optional<double> mediaTime(double of, std::optional<double> origin) const;

    friend bool operator==(const RecordingTimeline&, const RecordingTimeline&) = default;

private:
    double closedPausesUpTo(double t) const;
    const Pause* pauseContaining(double t) const;
};

}  // namespace qel
