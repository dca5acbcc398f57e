#pragma once
// ActionResultWire.Route: the delivery routes of an act's result and of a target capability. Declared
// apart from the result so that capabilities need not pull in the result's records.

#include <array>
#include <string_view>

#include "platform/enums/RawValues.h"

namespace qel {

enum class ActionResultRoute { accessibility, events, menu, script, cdp };

template <>
struct RawValues<ActionResultRoute> {
    static constexpr std::string_view name = "Route";
    using E = ActionResultRoute;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::accessibility, "accessibility"},
        {E::events, "events"},
        {E::menu, "menu"},
        {E::script, "script"},
        {E::cdp, "cdp"},
    });
};

}  // namespace qel
