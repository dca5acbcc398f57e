#pragma once
// One item of a target application's menus as an observation reports it: the path of menu titles from
// the menu bar down to the item, and whether it can be chosen.

#include <string>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireLimits.h"

namespace qel {

// Menu titles count UTF-16 code units, unlike the other lengths of the wire. The check shared by menu
// items and menuItemAvailable conditions: "Menu titles must have 1–200 characters." at the path.
std::optional<json::Failure> menuTitlesFailure(const std::vector<std::string>& path);

struct ComputerMenuItemWire {
    std::vector<std::string> path;
    bool enabled = false;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerMenuItemWire;
        return table(field<&W::path>("path", Items{2, ComputerWireLimits::maxMenuPath}).checked(&menuTitlesFailure),
                     field<&W::enabled>("enabled"));
    }
};

}  // namespace qel
