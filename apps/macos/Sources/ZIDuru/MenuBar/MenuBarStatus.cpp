/*
 * Reduces the service's reachability and two counts to one menu-bar state; an unavailable service
 * settles it before the counts are looked at, while a connecting one is treated like an available
 * one.
 */
#include "MenuBar/MenuBarStatus.h"

#include <algorithm>

namespace qel {

MenuBarStatus::MenuBarStatus(const ServiceAvailability& availability, std::int64_t running, std::int64_t attention)
    : running(std::max<std::int64_t>(running, 0)), attention(std::max<std::int64_t>(attention, 0)) {
    if (const auto* u = std::get_if<ServiceAvailability::Unavailable>(&availability.value)) {
        state = MenuBarState::unavailable;
        developmentHint = u->development;
        return;
    }
    // The parameters shadow the members, so this-> is needed to read the clamped counts.
    state = this->attention > 0 ? MenuBarState::attention : this->running > 0 ? MenuBarState::running : MenuBarState::idle;
}

}  // namespace qel
