#pragma once
// Planning a timeline against the current time: the entry due now (re-dated to now) followed by the
// entries still to come; and whether an application bundle lies in an Applications folder. Pure
// functions: the caller passes the time and the home folder.

#include <optional>
#include <string>
#include <vector>

#include "Records/WidgetTimeline.h"
#include "platform/time/Time.h"

namespace qel {

struct WidgetPlannedEntry {
    time::Instant date;
    WidgetNode view;
    std::optional<std::string> route;
    friend bool operator==(const WidgetPlannedEntry& a, const WidgetPlannedEntry& b) {
        return a.date == b.date && a.view == b.view && a.route == b.route;
    }
};

struct WidgetTimelinePlan {
    // Entries with dates parseDateTime refuses are dropped; equal dates keep the order written, and the
    // last written of the latest due ones is current. Empty only when no date parses.
    static std::vector<WidgetPlannedEntry> entries(const WidgetTimeline& timeline, time::Instant now);
};

struct WidgetPlacement {
    // The bundle path (dot segments removed, symbolic links resolved) starts with "/Applications/" or
    // with "<home>/Applications/".
    static bool isIndexed(const std::string& bundlePath, const std::string& homePath);
};

}  // namespace qel
