#pragma once
// The surfaces of a native target (its root window, sheets and popovers, the app's other windows, menus
// the step opened, and system service panels drawn over a sheet or dialog), each named by a key that
// stays while the surface stays:
//
//   w4711            the root window, or another window, by its number
//   w4711/sheet1     a sheet or popover: its window's key, the kind, its position among all children
//   w4711/menu0      a menu: the root key and its position among the open menus
//
// The signature ("sheet|501|-1|Save|480x300") changes when a different surface takes a key's place.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Computer/Wire/SurfaceRefs.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct NativeSurfaceFacts {
    struct Element {
        std::string role;
        std::optional<std::string> subrole;
        std::optional<std::string> identifier;
        std::optional<std::string> title;
        std::optional<geometry::Rect> frame;
        bool modal = false;
        friend bool operator==(const Element& a, const Element& b);
    };
    struct Window {
        std::optional<std::int64_t> windowId;
        Element element;
        std::vector<Element> children;
        friend bool operator==(const Window&, const Window&) = default;
    };
    struct ForeignWindow {
        std::int64_t windowId = 0;
        std::int64_t pid = 0;
        std::string processStart;
        geometry::Rect frame;
        bool isPanelService = false;
        friend bool operator==(const ForeignWindow& a, const ForeignWindow& b);
    };

    std::int64_t pid = 0;
    std::string processStart;
    std::vector<Window> windows;
    std::vector<Element> menus;
    std::vector<ForeignWindow> foreign;
    friend bool operator==(const NativeSurfaceFacts&, const NativeSurfaceFacts&) = default;
};

namespace NativeSurfaceOwnership {

struct Candidate {
    std::string key;
    std::optional<std::string> parentKey;
    SurfaceRefWire::Kind kind = SurfaceRefWire::Kind::window;
    SurfaceRefWire::Basis basis = SurfaceRefWire::Basis::root;
    bool modal = false;
    std::optional<std::string> title;
    std::int64_t pid = 0;
    std::string processStart;
    std::optional<std::int64_t> windowId;
    std::int64_t readPid = 0;
    std::int64_t readWindowId = 0;
    std::optional<geometry::Rect> frame;
    std::string role;

    std::string signature() const;
    friend bool operator==(const Candidate& a, const Candidate& b);
};

// The root first; empty when the root window is not among the facts' numbered windows.
std::vector<Candidate> candidates(const NativeSurfaceFacts& facts, std::int64_t rootWindowId, bool acted,
                                  const std::set<std::int64_t>& opened);
// Minimum x, minimum y, width and height each differ by at most 2 points.
bool same(const geometry::Rect& a, const geometry::Rect& b);
bool isModalDialog(const NativeSurfaceFacts::Element& element);

}  // namespace NativeSurfaceOwnership

}  // namespace qel
