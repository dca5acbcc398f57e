/*
 * Answers each tick with scroll, wait or stop, judging the last step by how far the position has
 * moved since. next() settles the missing-frames and size-limit stops first, then notes the
 * position, handles lost tracking, judges the step in step_ through outcome(), feeds a usable
 * distance to learn() and only then lets issue() size another. A new step overwrites the old one,
 * so at most one is being judged. Times must not run backwards between calls, because each wait is
 * a difference of two of them.
 */
#include "LongScreenshot/LongScreenshotAutoScroll.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

constexpr double kNoFramesAfter = 2;
constexpr double kUnansweredAfter = 3;
constexpr double kInitialShare = 0.16;
constexpr double kMeasuredShare = 0.2;
constexpr double kCarefulShare = 0.12;
constexpr double kRecoveryShare = 0.25;
constexpr double kMinPoints = 24;
constexpr double kMaxPoints = 72;
constexpr double kSettled = 0.2;       // the position has rested this long after moving
constexpr double kStuckAfter = 0.5;
constexpr double kGiveUpStepAfter = 1.2;
constexpr double kRecoveryPause = 0.3;

// A sum overflows only when both operands have the same sign, so the sign of b picks the bound.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}

}  // namespace

LongScreenshotAutoScroll::Action LongScreenshotAutoScroll::next(const Observation& obs, double t) {
    if (!obs.started) return t - startedAt_ >= kNoFramesAfter ? Action::stop(Stop::noFrames) : Action::wait();
    if (obs.reachedLimit) return Action::stop(Stop::limit);

    // Must run before the step is judged: outcome() reads from changedAt_ how long the position
    // has rested.
    if (position_ != obs.position) {
        position_ = obs.position;
        changedAt_ = t;
    }
    farthest_ = std::max(farthest_, obs.position);
    if (recoveryCeiling_ && obs.position > *recoveryCeiling_) {
        recoveryCeiling_.reset();
        share_ = measured_ ? kMeasuredShare : kInitialShare;
    }

    if (obs.lost) return recover(*obs.lost, obs, t);

    // Tracking is back after a recovery. Dropping the step keeps the recovery scroll from being
    // measured, and small steps follow until the position passes the ceiling. With 610 moving rows
    // at row 5000 that is 5000 + ceil(73.2) = 5074.
    if (backtracked_ > 0) {
        backtracked_ = 0;
        step_.reset();
        quietSince_.reset();
        share_ = kCarefulShare;
        if (!recoveryCeiling_) {
            const double rows = std::ceil(kCarefulShare * static_cast<double>(obs.movingRows));
            recoveryCeiling_ = saturatingAdd(obs.position, numeric::clampedInt64(rows, 1, INT64_MAX));
        }
    }

    // The step is not judged on unmatched frames, but quietSince_ keeps running meanwhile.
    if (obs.adrift) return Action::wait();

    if (step_) {
        const Step step = *step_;
        const Outcome o = outcome(step, obs.position, t);
        switch (o.kind) {
            case Outcome::Kind::inFlight:
                return Action::wait();
            case Outcome::Kind::stuck:
                if (obs.reachedEnd) return Action::stop(Stop::end);
                // Falls through to a fresh step with quietSince_ still set, so repeated stuck
                // steps add up to the unanswered stop.
                break;
            case Outcome::Kind::moved:
                quietSince_.reset();
                if (o.measurement) learn(step, *o.measurement);
                // The content got no further than before the step.
                if (obs.reachedEnd && step.farthest >= obs.position) return Action::stop(Stop::end);
                break;
        }
    }

    if (quietSince_ && t - *quietSince_ >= kUnansweredAfter) return Action::stop(Stop::unanswered);
    return issue(share_, obs, t);
}

// 600 moving rows at share 0.16, gain 1 and scale 2 give 48 points, stored as 96 rows. At gain 2
// and share 0.2 they give 30 points.
LongScreenshotAutoScroll::Action LongScreenshotAutoScroll::issue(double shareOfRows, const Observation& obs, double t) {
    const double s = std::max(1.0, obs.scale);
    const double raw = static_cast<double>(obs.movingRows) * shareOfRows / gain_ / s;
    const double points = std::round(std::clamp(raw, kMinPoints, kMaxPoints));
    step_ = Step{LongScreenshotDirection::down, t, obs.position, s * points, farthest_};
    if (!quietSince_) quietSince_ = t;
    return Action::scroll(LongScreenshotDirection::down, points);
}

LongScreenshotAutoScroll::Outcome LongScreenshotAutoScroll::outcome(const Step& step, std::int64_t position,
                                                                   double t) const {
    const std::int64_t moved = step.direction == LongScreenshotDirection::up ? step.from - position : position - step.from;
    const double distance = static_cast<double>(moved);
    const double expected = step.rows * gain_;
    const double age = t - step.at;
    // With a measured gain, half the expected distance already frees the next step. It is not
    // learned from, as more rows may still arrive.
    if (measured_) {
        if (distance >= 0.5 * expected) {
            return {Outcome::Kind::moved, distance >= expected ? std::optional<std::int64_t>(moved) : std::nullopt};
        }
    } else if (distance >= expected) {
        return {Outcome::Kind::moved, moved};
    }
    if (moved >= 1 && t - changedAt_ >= kSettled) return {Outcome::Kind::moved, moved};
    if (moved <= 0 && age >= kStuckAfter) return {Outcome::Kind::stuck, std::nullopt};
    if (age < kGiveUpStepAfter) return {Outcome::Kind::inFlight, std::nullopt};
    // Reached only while the position is still advancing: it counts as an answer but gives no
    // measurement.
    return {Outcome::Kind::moved, std::nullopt};
}

void LongScreenshotAutoScroll::learn(const Step& step, std::int64_t moved) {
    if (moved <= 0 || !(step.rows > 0)) return;
    // The first ratio replaces the assumed gain, later ones are averaged in: at gain 2, 96 rows
    // that moved 144 give (2 + 1.5) / 2 = 1.75.
    const double ratio = std::clamp(static_cast<double>(moved) / step.rows, 0.25, 4.0);
    if (measured_) {
        gain_ = (gain_ + ratio) / 2;
    } else {
        gain_ = ratio;
        if (share_ >= kInitialShare) share_ = std::max(share_, kMeasuredShare);
    }
    measured_ = true;
}

LongScreenshotAutoScroll::Action LongScreenshotAutoScroll::recover(LongScreenshotDirection lost, const Observation& obs,
                                                                  double t) {
    if (lost == LongScreenshotDirection::down) return Action::stop(Stop::lost);
    if (step_ && step_->direction == LongScreenshotDirection::down && t - step_->at < kRecoveryPause) return Action::wait();
    // With 200 moving rows, gain 1 and scale 1, each recovery step adds 50 rows, so after eight
    // the sum is 400 and the next call stops.
    if (!(backtracked_ < 2 * static_cast<double>(obs.movingRows))) return Action::stop(Stop::lost);
    const Action action = issue(kRecoveryShare, obs, t);
    backtracked_ += step_->rows * gain_;
    return action;
}

}  // namespace qel
