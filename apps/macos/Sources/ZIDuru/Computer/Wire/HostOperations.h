#pragma once
// The one operation a computer request carries, chosen by its "kind". Each kind reads its own members
// from the operation object; openAccess, screenShare and screenContext hand the whole object to their
// payload records, which check it themselves.
//
// The agent service writes operations and the host only reads them; the encoder exists so a decoded
// request can be shown again as canonical text (qel-wire), and writes the object it was read from.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/AccessTargets.h"
#include "Computer/Wire/Actions.h"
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
        static OpenAccess decodeJson(json::Value v, const json::Path& path);
        void encodeJson(json::Writer& w) const;
        friend bool operator==(const OpenAccess& a, const OpenAccess& b) { return a.access == b.access; }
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
        static Observe decodeJson(json::Value v, const json::Path& path);
        void encodeJson(json::Writer& w) const;
        friend bool operator==(const Observe& a, const Observe& b) { return a.observe == b.observe; }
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
        static std::optional<json::Failure> checkActionIds(const std::vector<std::string>& ids);
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "status"),
                         field<&Status::actionIds>("actionIds", Items{0, ComputerWireLimits::maxStatusIds})
                             .checked(&Status::checkActionIds));
        }
    };
    struct Release {
        TargetRefWire targetRef;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "release"), field<&Release::targetRef>("targetRef"));
        }
    };
    struct ScreenShare {
        ScreenShareOperationWire operation;
        static ScreenShare decodeJson(json::Value v, const json::Path& path);
        void encodeJson(json::Writer& w) const;
        friend bool operator==(const ScreenShare& a, const ScreenShare& b) { return a.operation == b.operation; }
    };
    struct ScreenContext {
        ScreenContextOperationWire operation;
        static ScreenContext decodeJson(json::Value v, const json::Path& path);
        void encodeJson(json::Writer& w) const;
        friend bool operator==(const ScreenContext& a, const ScreenContext& b) {
            return a.operation == b.operation;
        }
    };

    std::variant<PrepareAccess, OpenAccess, Targets, Observe, Act, Status, Release, ScreenShare, ScreenContext> value;

    // The case's "kind" literal.
    std::string_view kind() const;

    static HostOperationWire decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
    friend bool operator==(const HostOperationWire& a, const HostOperationWire& b) {
        return json::equalValue(a.value, b.value);
    }
};

}  // namespace qel
