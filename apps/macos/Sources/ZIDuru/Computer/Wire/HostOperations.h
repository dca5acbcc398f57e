#pragma once
// The one operation a computer request carries, chosen by its "kind" ("Unknown operation <kind>." at the
// operation otherwise). Each kind reads its own members from the operation object: openAccess,
// observe, screenShare and screenContext write their payload records' members inline, and those
// records check the whole object.
//
// The agent service writes operations and the host only reads them; the encoder exists so a decoded
// request can be shown again as canonical text (qel-wire), and writes the object it was read from.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/AccessTargets.h"
#include "Computer/Wire/Actions.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/Observations.h"
#include "Computer/Wire/ScreenSharing.h"
#include "Computer/Wire/TargetBindings.h"
#include "Computer/Wire/TargetRefs.h"
#include "platform/json/Record.h"

namespace qel {

struct HostOperationWire {
    struct PrepareAccess {
        ComputerAccessTargetWire target;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "prepareAccess"), field<&PrepareAccess::target>("target"));
        }
    };
    struct OpenAccess {
        OpenComputerAccessWire access;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "openAccess"), inlined<&OpenAccess::access>());
        }
    };
    struct Targets {
        std::vector<TargetBindingWire> bindings;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "targets"),
                         field<&Targets::bindings>("bindings", Items{0, ComputerWireLimits::maxRunBindings}));
        }
    };
    struct Observe {
        ObserveOperationWire observe;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "observe"), inlined<&Observe::observe>());
        }
    };
    struct Act {
        ComputerActionWire action;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "act"), field<&Act::action>("action"));
        }
    };
    struct Status {
        std::vector<std::string> actionIds;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "status"),
                         field<&Status::actionIds>("actionIds", Each{ComputerWireKind::actionIdentifier,
                                                                     Items{0, ComputerWireLimits::maxStatusIds},
                                                                     "actionIds must be UUIDs."}));
        }
    };
    struct Release {
        TargetRefWire targetRef;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "release"), field<&Release::targetRef>("targetRef"));
        }
    };
    // The share operation is a union of its own, chosen by "mode"; it reads the whole object.
    struct ScreenShare {
        ScreenShareOperationWire operation;
        static constexpr auto members() {
            using namespace json::decl;
            return table(inlined<&ScreenShare::operation>());
        }
    };
    struct ScreenContext {
        ScreenContextOperationWire operation;
        static constexpr auto members() {
            using namespace json::decl;
            return table(inlined<&ScreenContext::operation>());
        }
    };

    std::variant<PrepareAccess, OpenAccess, Targets, Observe, Act, Status, Release, ScreenShare, ScreenContext> value;

    // The case's "kind" literal.
    std::string_view kind() const;

    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"HostOperationWire", "kind"}.unknown("Unknown operation {tag}.");
    }
};
extern template struct json::Codec<HostOperationWire>;

}  // namespace qel
