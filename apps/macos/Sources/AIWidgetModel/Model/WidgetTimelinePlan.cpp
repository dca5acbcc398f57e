/*
 * Turns a written timeline into dated entries ready to show, and separately tests whether a bundle
 * path lies under an Applications folder. Planning parses the dates, sorts them, splits them at
 * the current time and keeps one due entry plus all later ones. The path test cleans the text
 * first, then asks the file system for the real path, then compares prefixes.
 */
#include "Model/WidgetTimelinePlan.h"

#include <algorithm>

#include "platform/files/Files.h"

namespace qel {

std::vector<WidgetPlannedEntry> WidgetTimelinePlan::entries(const WidgetTimeline& timeline, time::Instant now) {
    std::vector<WidgetPlannedEntry> planned;
    planned.reserve(timeline.entries.size());
    for (const WidgetEntry& entry : timeline.entries) {
        if (auto date = time::parseDateTime(entry.date)) planned.push_back({*date, entry.view, entry.route});
    }
    // Stability matters for equal dates: it leaves the last written one directly before the split
    // point.
    std::stable_sort(planned.begin(), planned.end(),
                     [](const WidgetPlannedEntry& a, const WidgetPlannedEntry& b) { return a.date < b.date; });
    // Finds the first entry strictly after now, so one dated exactly now counts as due. With
    // entries at 9:00, 10:00 and 11:00 and now at 10:30, it points at 11:00; the 10:00 entry goes
    // out re-dated to 10:30, the 9:00 one is dropped.
    auto firstUpcoming = std::upper_bound(planned.begin(), planned.end(), now,
                                          [](time::Instant t, const WidgetPlannedEntry& e) { return t < e.date; });
    std::vector<WidgetPlannedEntry> out;
    if (firstUpcoming != planned.begin()) {
        WidgetPlannedEntry current = *std::prev(firstUpcoming);
        current.date = now;
        out.push_back(std::move(current));
    }
    out.insert(out.end(), std::make_move_iterator(firstUpcoming), std::make_move_iterator(planned.end()));
    return out;
}

namespace {

// Removes "." and ".." segments of an absolute path, as URL standardization does.
std::string withoutDotSegments(const std::string& path) {
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string piece = path.substr(start, end - start);
        if (piece == "..") {
            // A ".." at the root has nothing to remove and is ignored, so "/../a" becomes "/a".
            if (!kept.empty()) kept.pop_back();
        } else if (piece != "." && !piece.empty()) {
            kept.push_back(piece);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& piece : kept) out += "/" + piece;
    if (out.empty() || (!path.empty() && path.back() == '/')) out += "/";
    return out;
}

}  // namespace

bool WidgetPlacement::isIndexed(const std::string& bundlePath, const std::string& homePath) {
    std::string path = withoutDotSegments(bundlePath);
    // When the path cannot be resolved, the cleaned text is compared instead.
    if (auto resolved = files::realPath(path)) path = *resolved;
    std::string home = homePath;
    if (home.empty() || home.back() != '/') home += "/";
    // The closing slash in each root keeps a sibling such as "/ApplicationsOld/" from matching.
    for (std::string root : {std::string("/Applications/"), home + "Applications/"}) {
        if (path.starts_with(root)) return true;
    }
    return false;
}

}  // namespace qel
