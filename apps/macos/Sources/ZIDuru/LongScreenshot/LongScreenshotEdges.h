#pragma once
// When a scrolling capture has reached the start or the end of its content. The stitcher feeds every
// scroll request (the user's or auto-scroll's) and every match result in; a request that stays
// unanswered by movement long enough, or a bounce followed by stillness, is an edge. Times are seconds
// on the caller's monotonic clock; movements are signed pixel rows (positive is `down`). A plain value:
// nothing fails, stale or odd input only leaves it unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "LongScreenshot/LongScreenshotRecords.h"

namespace qel {

class LongScreenshotEdges {
public:
    enum class Edge { start, end };  // the `up` end, the `down` end

    // A request younger than 1.5 s: its direction, whether it was automatic, the points still unanswered
    // in its direction, the points of its same-direction run, and its age.
    struct RecentRequest {
        LongScreenshotDirection direction = LongScreenshotDirection::down;
        bool automatic = false;
        double pendingPoints = 0;
        double burstPoints = 0;
        double age = 0;
        friend bool operator==(const RecentRequest&, const RecentRequest&) = default;
    };

    // The scroll bar's value in 0...1 when the capture began, or none: a bar already at an end makes an
    // unanswered request toward that end count sooner.
    explicit LongScreenshotEdges(std::optional<double> scrollValue = std::nullopt);

    // Records a request; false when it was ignored as the rebound of a manual burst.
    bool request(LongScreenshotDirection direction, double points, bool automatic, double at);
    // A frame matched that moved by `rows` (0 is the same as `still`).
    void moved(std::int64_t rows, double at);
    void still(double at);
    void unmatched();
    // Forget requests, movements, a bounce and stillness; the scroll bar's hints stay.
    void restart();
    // The edge reached, if any; reporting it forgets the request or bounce that showed it.
    std::optional<Edge> edge(double at);

    // A request less than 1.5 s old, or a movement less than 0.5 s old.
    bool isActive(double at) const;
    // The recent request's direction, else the last movement's, else `down`.
    LongScreenshotDirection heading(double at) const;
    std::optional<RecentRequest> recentRequest(double at) const;

    friend bool operator==(const LongScreenshotEdges&, const LongScreenshotEdges&) = default;

private:
    struct Pending {
        double since = 0;
        double points = 0;
        bool automatic = false;  // all of them were automatic
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct Request {
        LongScreenshotDirection direction = LongScreenshotDirection::down;
        bool automatic = false;
        double time = 0;
        double burstPoints = 0;
        friend bool operator==(const Request&, const Request&) = default;
    };
    struct Movement {
        LongScreenshotDirection direction = LongScreenshotDirection::down;
        double time = 0;
        friend bool operator==(const Movement&, const Movement&) = default;
    };

    std::map<LongScreenshotDirection, Pending> pending_;
    std::optional<Request> lastRequest_;
    std::optional<Movement> lastMovement_;
    std::optional<LongScreenshotDirection> bounce_;
    std::optional<double> stillSince_;
    bool unseen_ = false;
    std::set<LongScreenshotDirection> hinted_;
};

}  // namespace qel
