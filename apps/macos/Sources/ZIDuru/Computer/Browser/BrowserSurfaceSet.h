#pragma once
// The surfaces of one browser target: the bound page ("<targetRefId>.s0") and the pop-ups it opened,
// directly or through other opened pages, while their addresses are of an allowed origin. A pop-up is
// "<targetRefId>.p<serial>" from a counter that only grows, so ids are never reused; a page that comes
// back after leaving gets a new id and the next generation. At most 15 pop-ups.
//
// Window placement: integer rectangles in window space (origin at the primary display's top left, y
// down) for the parked window, outside every display, and the normal window, centred on one display.
// Conversions from points saturate: a non-finite or out-of-range value never wraps (NaN gives 0).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Computer/Browser/BrowserWorkerReply.h"
#include "Computer/Wire/SurfaceRefs.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct BrowserSurfaceSet {
    static constexpr std::size_t maxPopups = 15;

    struct Popup {
        std::string id;
        std::string pageId;
        std::int64_t generation = 1;
        std::string openerId;
        std::string title;
        friend bool operator==(const Popup&, const Popup&) = default;
    };

    std::string targetRefId;
    std::string boundPageId;
    std::string rootTitle;
    std::vector<Popup> popups;
    std::map<std::string, std::int64_t> mints;
    std::int64_t serial = 0;

    BrowserSurfaceSet(std::string targetRefId, std::string boundPageId)
        : targetRefId(std::move(targetRefId)), boundPageId(std::move(boundPageId)) {}

    std::string rootId() const { return targetRefId + ".s0"; }
    // An absent id or the root's gives the bound page; a pop-up's id its page; anything else none.
    std::optional<std::string> pageId(const std::optional<std::string>& surfaceId) const;
    // The ids of the pop-ups that are gone, in their former order.
    std::vector<std::string> reconcile(const std::vector<BrowserWorkerReply::Page>& pages,
                                       const std::vector<std::string>& origins);
    std::vector<SurfaceRefWire> wire(std::int64_t pid, std::string_view processStart) const;

    friend bool operator==(const BrowserSurfaceSet&, const BrowserSurfaceSet&) = default;
};

struct BrowserWindowRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const BrowserWindowRect&, const BrowserWindowRect&) = default;
};

namespace BrowserWindowPlacement {

inline constexpr BrowserWindowRect parkedSize{0, 0, 500, 375};

// A desktop rectangle (origin at the primary display's bottom left, y up) in window space.
BrowserWindowRect windowSpace(const geometry::Rect& rect, double primaryHeight);
// Left of and above every display, 100 points clear.
BrowserWindowRect parked(const std::vector<BrowserWindowRect>& displays);
// Four fifths of the display, within 500 x 375 and 1200 x 800, centred.
BrowserWindowRect normal(const BrowserWindowRect& display);

}  // namespace BrowserWindowPlacement

}  // namespace qel
