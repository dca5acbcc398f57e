/*
 * Keeps track of which pages opened from a bound browser page count as its surfaces, and computes
 * window rectangles in saturating arithmetic. reconcile takes a complete page list and rebuilds
 * the pop-ups from it, carrying over the ids of pages it already had. pageId and wire read that
 * result, so they answer as of the last reconcile. The mint counts and the serial outlive the
 * pop-ups they were used for, which keeps ids and generations from repeating. The placement
 * functions share no state with the set.
 */
#include "Computer/Browser/BrowserSurfaceSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Computer/Browser/BrowserOrigins.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

using Page = BrowserWorkerReply::Page;
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// Rounded half away from zero; NaN gives 0 and values beyond 64 bits the nearest bound.
std::int64_t saturatedRound(double v) {
    // Needed before the last line: a comparison with NaN is false, so NaN would otherwise end at
    // the lower bound.
    if (std::isnan(v)) return 0;
    if (const auto r = numeric::roundedInt64(v)) return *r;
    return v > 0 ? kMax : kMin;
}

// Callers widen to 128 bits before adding, so sums of extreme coordinates stay exact and just the
// final value is clamped.
std::int64_t saturated(__int128 v) {
    if (v > kMax) return kMax;
    if (v < kMin) return kMin;
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::optional<std::string> BrowserSurfaceSet::pageId(const std::optional<std::string>& surfaceId) const {
    if (!surfaceId || *surfaceId == rootId()) return boundPageId;
    for (const Popup& p : popups) {
        if (p.id == *surfaceId) return p.pageId;
    }
    // The id of a pop-up that has gone gives none instead of the bound page, so a command meant
    // for it is not sent to the root by mistake.
    return std::nullopt;
}

std::vector<std::string> BrowserSurfaceSet::reconcile(const std::vector<Page>& pages, const std::vector<std::string>& origins) {
    std::map<std::string, const Page*> index;
    // For a repeated page id the first entry wins. The index points into pages, which must stay
    // unchanged during the call.
    for (const Page& page : pages) index.try_emplace(page.pageId, &page);
    // If the bound page is not in the list, the last known title stays.
    if (const auto bound = index.find(boundPageId); bound != index.end()) rootTitle = bound->second->title;

    // Climbs the chain of openers; the page must have an openerId, which is read unchecked. With
    // p1 bound, p2 opened by p1 and p3 by p2, p3 climbs to p2, then p1, and is accepted. If p2 is
    // not in the list the chain breaks and p3 is refused. Pages on the way need not be of an
    // allowed origin.
    const auto descendsFromBound = [&](const Page& page) {
        std::set<std::string> visited{page.pageId};
        std::string current = *page.openerId;
        while (true) {
            if (!visited.insert(current).second) return false;  // a cycle
            if (current == boundPageId) return true;
            const auto it = index.find(current);
            if (it == index.end() || !it->second->openerId) return false;
            current = *it->second->openerId;
        }
    };

    std::vector<Popup> next;
    for (const Page& page : pages) {
        // Places go in the order of the page list, so a known pop-up that comes after the
        // fifteenth accepted page is dropped and reported as gone.
        if (next.size() >= maxPopups) continue;
        if (page.pageId == boundPageId || !page.openerId) continue;
        if (!descendsFromBound(page)) continue;
        if (!BrowserOrigins::allows(page.url, origins)) continue;
        const auto old = std::find_if(popups.begin(), popups.end(), [&](const Popup& p) { return p.pageId == page.pageId; });
        if (old != popups.end()) {
            // A known page keeps its id and generation, while its opener and title are refreshed.
            next.push_back(Popup{old->id, page.pageId, old->generation, *page.openerId, page.title});
            continue;
        }
        // An unseen page starts from 0 and so gets generation 1. For target "t", a first pop-up is
        // "t.p1"; if it leaves and comes back with no others opened, it is "t.p2" with generation
        // 2.
        const std::int64_t generation = mints[page.pageId] + 1;
        mints[page.pageId] = generation;
        serial += 1;
        next.push_back(Popup{targetRefId + ".p" + std::to_string(serial), page.pageId, generation, *page.openerId, page.title});
    }
    std::set<std::string> kept;
    for (const Popup& p : next) kept.insert(p.id);
    std::vector<std::string> gone;
    // This has to come before popups is replaced, since it walks the former list.
    for (const Popup& p : popups) {
        if (!kept.contains(p.id)) gone.push_back(p.id);
    }
    popups = std::move(next);
    return gone;
}

std::vector<SurfaceRefWire> BrowserSurfaceSet::wire(std::int64_t pid, std::string_view processStart) const {
    using Kind = SurfaceRefWire::Kind;
    using Basis = SurfaceRefWire::Basis;
    std::map<std::string, std::string> idOfPage;
    for (const Popup& p : popups) idOfPage.try_emplace(p.pageId, p.id);
    const auto titleOf = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
    std::vector<SurfaceRefWire> out;
    if (auto root = SurfaceRefWire::make(rootId(), targetRefId, std::nullopt, Kind::window, titleOf(rootTitle), pid,
                                         processStart, std::nullopt, 1, Basis::root, false)) {
        out.push_back(std::move(*root));
    }
    for (const Popup& p : popups) {
        // An opener that is not itself a listed pop-up, such as the bound page or a page of
        // another origin, makes the root the parent.
        const auto parent = idOfPage.find(p.openerId);
        std::string parentId = parent == idOfPage.end() ? rootId() : parent->second;
        if (auto record = SurfaceRefWire::make(p.id, targetRefId, std::move(parentId), Kind::window, titleOf(p.title), pid,
                                               processStart, std::nullopt, p.generation, Basis::openedByAction, false)) {
            out.push_back(std::move(*record));
        }
    }
    return out;
}

namespace BrowserWindowPlacement {

BrowserWindowRect windowSpace(const geometry::Rect& rect, double primaryHeight) {
    // Flipping the y axis makes the upper edge the top: a rectangle from y 100 to 500 on a primary
    // display 900 high gets top 400.
    return {saturatedRound(rect.minX()), saturatedRound(primaryHeight - rect.maxY()), saturatedRound(rect.width()),
            saturatedRound(rect.height())};
}

BrowserWindowRect parked(const std::vector<BrowserWindowRect>& displays) {
    std::int64_t left = 0;
    std::int64_t top = 0;
    if (!displays.empty()) {
        left = displays.front().left;
        top = displays.front().top;
        for (const auto& d : displays) {
            left = std::min(left, d.left);
            top = std::min(top, d.top);
        }
    }
    // With displays starting at left 0 and -1440, left is -1440 - 500 - 100 = -2040, so the
    // window's right edge lies at -1540. With no displays the origin stands in for the corner.
    return {saturated(static_cast<__int128>(left) - parkedSize.width - 100),
            saturated(static_cast<__int128>(top) - parkedSize.height - 100), parkedSize.width, parkedSize.height};
}

BrowserWindowRect normal(const BrowserWindowRect& display) {
    // A 1440 x 900 display at 0, 0 gives 1152 x 720 at 144, 90. On a display smaller than the
    // minimum the offset turns negative, so a width of 400 gives a 500 wide window at -50.
    const __int128 width = std::clamp<__int128>(static_cast<__int128>(display.width) * 4 / 5, 500, 1200);
    const __int128 height = std::clamp<__int128>(static_cast<__int128>(display.height) * 4 / 5, 375, 800);
    return {saturated(display.left + (static_cast<__int128>(display.width) - width) / 2),
            saturated(display.top + (static_cast<__int128>(display.height) - height) / 2), saturated(width),
            saturated(height)};
}

}  // namespace BrowserWindowPlacement

}  // namespace qel
