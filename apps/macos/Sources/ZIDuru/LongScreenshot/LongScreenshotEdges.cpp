/*
 * Tells from scroll requests and the movement that follows them when content can go no further.
 * request() opens or extends a waiting entry, moved() closes it, and edge(), polled with the
 * current time, reports one that has waited too long. While frames do not match, edge() stays
 * silent, since movement may have gone unnoticed; the next match lifts that. A reported edge is
 * used up, so polling again does not repeat it.
 */
#include "LongScreenshot/LongScreenshotEdges.h"

#include <cmath>

namespace qel {

namespace {

constexpr double kRecent = 1.5;           // a request or a run of requests still counts
constexpr double kMovementActive = 0.5;   // a movement keeps the capture active
constexpr double kReboundWindow = 0.25;   // a small opposite flick after a manual burst
constexpr double kReboundPoints = 12;
constexpr double kBurstPoints = 32;       // a deliberate manual scroll
constexpr double kHintedAge = 0.25;
constexpr double kAutomaticAge = 1.0;
constexpr double kManualAge = 0.5;
constexpr double kBounceStill = 0.15;

LongScreenshotEdges::Edge edgeOf(LongScreenshotDirection d) {
    return d == LongScreenshotDirection::down ? LongScreenshotEdges::Edge::end : LongScreenshotEdges::Edge::start;
}

}  // namespace

LongScreenshotEdges::LongScreenshotEdges(std::optional<double> scrollValue) {
    if (!scrollValue) return;
    // Only a bar almost at an end leaves a hint; a value of 0.5 sets none.
    if (*scrollValue >= 0.995) hinted_.insert(LongScreenshotDirection::down);
    if (*scrollValue <= 0.005) hinted_.insert(LongScreenshotDirection::up);
}

bool LongScreenshotEdges::request(LongScreenshotDirection d, double points, bool automatic, double t) {
    const double p = std::fabs(points);
    // A manual 40 points down followed 0.1 s later by 5 up is ignored. Letting it through would
    // erase the waiting downward request and with it the evidence for the end.
    if (!automatic && p < kReboundPoints && lastRequest_ && !lastRequest_->automatic &&
        lastRequest_->direction == opposite(d) && lastRequest_->burstPoints >= kBurstPoints &&
        t - lastRequest_->time < kReboundWindow) {
        return false;
    }
    pending_.erase(opposite(d));
    // since keeps the time of the first request, so continued scrolling does not put the edge off.
    // One manual request makes the whole entry manual, which then needs 32 points to count.
    if (auto it = pending_.find(d); it != pending_.end()) {
        it->second.points += p;
        it->second.automatic = it->second.automatic && automatic;
    } else {
        pending_[d] = Pending{t, p, automatic};
    }
    // The run goes on while each request follows the last within 1.5 s: 20 points and then 20 more
    // a second later make 40. Movement does not reset it, unlike the pending points.
    double burst = p;
    if (lastRequest_ && lastRequest_->direction == d && t - lastRequest_->time < kRecent) burst = p + lastRequest_->burstPoints;
    lastRequest_ = Request{d, automatic, t, burst};
    return true;
}

void LongScreenshotEdges::moved(std::int64_t rows, double t) {
    if (rows == 0) {
        still(t);
        return;
    }
    const auto d = rows > 0 ? LongScreenshotDirection::down : LongScreenshotDirection::up;
    const auto o = opposite(d);
    // Movement during unmatched frames may have answered a request in either direction, so both
    // are forgotten. Otherwise only a request in the direction of the movement is answered.
    if (unseen_) {
        pending_.clear();
        unseen_ = false;
    } else {
        pending_.erase(d);
    }
    // Content that could move this way was not at that end, so the early hint no longer holds.
    hinted_.erase(d);
    const bool requestedHere = lastRequest_ && lastRequest_->direction == d && t - lastRequest_->time < kRecent;
    const bool cameFromThere = lastMovement_ && lastMovement_->direction == o && t - lastMovement_->time < kRecent;
    if (requestedHere && cameFromThere) {
        bounce_ = o;
    } else if (!(bounce_ == o && lastMovement_ && lastMovement_->direction == d)) {
        bounce_.reset();
    }
    // Stored only now because the tests above need the previous movement.
    lastMovement_ = Movement{d, t};
    stillSince_.reset();
}

// The first still frame fixes the start of the rest; later ones must not move it, or the rest
// would never grow long enough.
void LongScreenshotEdges::still(double t) {
    unseen_ = false;
    if (!stillSince_) stillSince_ = t;
}

// Pending requests stay and go on ageing, so one may be reported soon after a still match.
void LongScreenshotEdges::unmatched() {
    bounce_.reset();
    stillSince_.reset();
    unseen_ = true;
}

void LongScreenshotEdges::restart() {
    pending_.clear();
    lastRequest_.reset();
    lastMovement_.reset();
    bounce_.reset();
    stillSince_.reset();
    unseen_ = false;
}

std::optional<LongScreenshotEdges::Edge> LongScreenshotEdges::edge(double t) {
    if (unseen_) return std::nullopt;
    // request() erases the opposite entry, so at most one direction is waiting and the order here
    // does not matter.
    for (const auto d : {LongScreenshotDirection::down, LongScreenshotDirection::up}) {
        const auto it = pending_.find(d);
        if (it == pending_.end()) continue;
        const Pending& p = it->second;
        const double age = t - p.since;
        // For 40 manual points the wait is 0.25 s with a hint and 0.5 s without; for an automatic
        // request it is 0.25 s or 1 s. Fewer than 32 manual points never count.
        const bool unanswered = hinted_.contains(d) ? age >= kHintedAge && (p.automatic || p.points >= kBurstPoints)
                                : p.automatic       ? age >= kAutomaticAge
                                                    : age >= kManualAge && p.points >= kBurstPoints;
        if (unanswered) {
            pending_.erase(it);
            return edgeOf(d);
        }
    }
    if (bounce_ && stillSince_ && t - *stillSince_ >= kBounceStill) {
        const auto e = edgeOf(*bounce_);
        bounce_.reset();
        return e;
    }
    return std::nullopt;
}

bool LongScreenshotEdges::isActive(double t) const {
    if (lastRequest_ && t - lastRequest_->time < kRecent) return true;
    return lastMovement_ && t - lastMovement_->time < kMovementActive;
}

LongScreenshotDirection LongScreenshotEdges::heading(double t) const {
    if (lastRequest_ && t - lastRequest_->time < kRecent) return lastRequest_->direction;
    // Unlike isActive(), this sets no age limit on the movement.
    if (lastMovement_) return lastMovement_->direction;
    return LongScreenshotDirection::down;
}

std::optional<LongScreenshotEdges::RecentRequest> LongScreenshotEdges::recentRequest(double t) const {
    if (!lastRequest_ || !(t - lastRequest_->time < kRecent)) return std::nullopt;
    const auto it = pending_.find(lastRequest_->direction);
    // Zero once movement has answered the request or edge() has reported it, while burstPoints
    // still holds the whole run.
    const double pendingPoints = it == pending_.end() ? 0 : it->second.points;
    return RecentRequest{lastRequest_->direction, lastRequest_->automatic, pendingPoints, lastRequest_->burstPoints,
                         t - lastRequest_->time};
}

}  // namespace qel
