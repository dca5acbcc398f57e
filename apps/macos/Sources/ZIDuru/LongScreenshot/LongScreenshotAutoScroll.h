#pragma once
// The controller behind automatic scrolling of a long screenshot. On every tick the shell passes what
// the stitcher reports and the current time; the answer is to scroll down by some points, to wait, or to
// stop with a reason. It learns how many pixel rows one scroll point moves (`gain`), sizes its steps to a
// share of the moving rows on screen, scrolls on to recover when the stitcher lost track upward, and
// stops at the end, at the size limit, when no frames arrive or when scrolling gets no answer.
// Times are seconds on the caller's monotonic clock; positions and rows are pixel rows (growing
// downward); step sizes are whole scroll points between 24 and 72. Nothing fails.

#include <cstdint>
#include <optional>

#include "LongScreenshot/LongScreenshotRecords.h"

namespace qel {

class LongScreenshotAutoScroll {
public:
    struct Observation {
        bool started = false;       // a first frame has arrived
        std::int64_t position = 0;  // the stitcher's position in rows
        std::int64_t movingRows = 0;
        double scale = 1;           // pixels per point
        bool adrift = false;        // the latest frames did not match
        std::optional<LongScreenshotDirection> lost;
        bool reachedEnd = false;
        bool reachedLimit = false;
        friend bool operator==(const Observation&, const Observation&) = default;
    };

    enum class Stop { end, limit, lost, unanswered, noFrames };

    struct Action {
        enum class Kind { scroll, stop, wait };
        Kind kind = Kind::wait;
        LongScreenshotDirection direction = LongScreenshotDirection::down;  // of `scroll`
        double points = 0;                                                  // of `scroll`
        Stop reason = Stop::end;                                            // of `stop`

        static Action scroll(LongScreenshotDirection d, double points) { return {Kind::scroll, d, points, Stop::end}; }
        static Action stop(Stop reason) { return {Kind::stop, LongScreenshotDirection::down, 0, reason}; }
        static Action wait() { return {}; }

        friend bool operator==(const Action& a, const Action& b) {
            if (a.kind != b.kind) return false;
            if (a.kind == Kind::scroll) return a.direction == b.direction && a.points == b.points;
            if (a.kind == Kind::stop) return a.reason == b.reason;
            return true;
        }
    };

    explicit LongScreenshotAutoScroll(double at) : startedAt_(at) {}

    Action next(const Observation& observation, double at);

    double gain() const { return gain_; }
    double share() const { return share_; }
    bool measured() const { return measured_; }
    double backtracked() const { return backtracked_; }

    friend bool operator==(const LongScreenshotAutoScroll&, const LongScreenshotAutoScroll&) = default;

private:
    struct Step {
        LongScreenshotDirection direction = LongScreenshotDirection::down;
        double at = 0;
        std::int64_t from = 0;
        double rows = 0;  // expected before gain
        std::int64_t farthest = 0;
        friend bool operator==(const Step&, const Step&) = default;
    };

    struct Outcome {
        enum class Kind { inFlight, stuck, moved };
        Kind kind = Kind::inFlight;
        std::optional<std::int64_t> measurement;  // of `moved`
    };

    Outcome outcome(const Step& step, std::int64_t position, double at) const;
    void learn(const Step& step, std::int64_t moved);
    Action recover(LongScreenshotDirection lost, const Observation& observation, double at);
    Action issue(double shareOfRows, const Observation& observation, double at);

    double startedAt_ = 0;
    double gain_ = 1.0;
    bool measured_ = false;
    double share_ = 0.16;
    std::optional<Step> step_;
    std::optional<std::int64_t> position_;
    double changedAt_ = 0;
    std::int64_t farthest_ = INT64_MIN;
    std::optional<double> quietSince_;
    double backtracked_ = 0;
    std::optional<std::int64_t> recoveryCeiling_;
};

}  // namespace qel
