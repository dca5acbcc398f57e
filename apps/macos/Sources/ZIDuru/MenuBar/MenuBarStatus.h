#pragma once
// The one state the menu-bar item shows, from the agent service's reachability and its running and
// attention counts. Negative counts are stored as 0; attention wins over running.

#include <cstdint>
#include <variant>

#include "platform/enums/RawValues.h"

namespace qel {

struct ServiceAvailability {
    struct Unavailable {
        bool development = false;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Connecting {
        friend bool operator==(const Connecting&, const Connecting&) = default;
    };
    struct Available {
        friend bool operator==(const Available&, const Available&) = default;
    };
    std::variant<Unavailable, Connecting, Available> value;
    friend bool operator==(const ServiceAvailability&, const ServiceAvailability&) = default;
};

enum class MenuBarState { unavailable, attention, running, idle };

struct MenuBarStatus {
    MenuBarState state = MenuBarState::idle;
    std::int64_t running = 0;
    std::int64_t attention = 0;
    bool developmentHint = false;

    MenuBarStatus(const ServiceAvailability& availability, std::int64_t running, std::int64_t attention);
    friend bool operator==(const MenuBarStatus&, const MenuBarStatus&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::MenuBarState> {
    using E = qel::MenuBarState;
    static constexpr std::string_view name = "MenuBarState";
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::unavailable, "unavailable"}, {E::attention, "attention"}, {E::running, "running"}, {E::idle, "idle"}});
};
