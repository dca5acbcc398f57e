#pragma once
// One item of a target application's menus as an observation reports it: the path of menu titles from
// the menu bar down to the item, and whether it can be chosen.

#include <string>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireLimits.h"

namespace qel {

// A path of menu titles, shared by menu items and menuItemAvailable conditions. Titles count UTF-16 code
// units, unlike the other lengths of the wire; a title out of bounds fails the whole path with
// "Menu titles must have 1–200 characters.".
inline constexpr json::decl::Each kMenuTitles{json::decl::Text{1, 200, {}, json::Unit::utf16},
                                              json::decl::Items{2, ComputerWireLimits::maxMenuPath},
                                              "Menu titles must have 1\u2013200 characters."};

struct ComputerMenuItemWire {
    std::vector<std::string> path;
    bool enabled = false;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerMenuItemWire;
        return table(field<&W::path>("path", kMenuTitles), field<&W::enabled>("enabled"));
    }
};
extern template struct json::Codec<ComputerMenuItemWire>;

}  // namespace qel
