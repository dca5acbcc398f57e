#pragma once
// Two bridges between accessibility windows and window-server windows, both pure: which listed window of
// a process an accessibility frame belongs to (frames agree within 2.0 points in smallest x, smallest y,
// width and height), and which window is an application's root window.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace qel {

namespace NativeWindowMatch {

inline constexpr double tolerance = 2.0;

struct ServerWindow {
    std::int64_t windowId = 0;
    std::int64_t pid = 0;
    std::optional<geometry::Rect> bounds;
    friend bool operator==(const ServerWindow& a, const ServerWindow& b) {
        return a.windowId == b.windowId && a.pid == b.pid && a.bounds.has_value() == b.bounds.has_value() &&
               (!a.bounds || a.bounds->equalTo(*b.bounds));
    }
};

enum class Failure { notFound, ambiguous };

struct Result {
    std::optional<std::int64_t> windowId;
    Failure failure = Failure::notFound;  // read when windowId is absent
};

// The four measures of the standardized rectangles each differ by at most `tolerance`.
bool agree(const geometry::Rect& a, const geometry::Rect& b, double tolerance = NativeWindowMatch::tolerance);

Result windowId(const geometry::Rect& frame, std::int64_t pid, const std::vector<ServerWindow>& among);

}  // namespace NativeWindowMatch

namespace NativeRootWindow {

struct Candidate {
    std::int64_t windowId = 0;
    bool minimized = false;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// A visible main or focused window, then the frontmost, then a visible standard window, then a
// minimized main or focused window, then any standard window.
std::optional<std::int64_t> choose(const std::optional<Candidate>& main, const std::optional<Candidate>& focused,
                                   std::optional<std::int64_t> frontmost, const std::vector<Candidate>& standard);

}  // namespace NativeRootWindow

}  // namespace qel
