#pragma once
// What the agent service asks access for: an application by name or a website by URL (the
// prepareAccess payload), and the request to open access to one saved binding (the openAccess
// payload). Read only.

#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/TargetBindings.h"
#include "platform/json/Record.h"

namespace qel {

struct ComputerAccessTargetWire {
    struct Application {
        std::string application;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "application"), field<&Application::application>("application", Text{1, 255}));
        }
    };
    struct Website {
        std::string url;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "website"), field<&Website::url>("url", ComputerWireKind::webAddress));
        }
    };

    std::variant<Application, Website> value;

    static constexpr json::UnionInfo unionInfo() { return {"ComputerAccessTargetWire", "kind"}; }
    // The kind alone chooses (exact names); anything else is "Unknown access target." at the object.
    static ComputerAccessTargetWire decodeJson(json::Value v, const json::Path& path);
};

// Read from the openAccess operation's own object, whose "kind" the operation reads.
struct OpenComputerAccessWire {
    TargetBindingWire binding;
    bool persistent = false;

    static constexpr std::array<std::string_view, 3> keys{"kind", "binding", "persistent"};

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&OpenComputerAccessWire::binding>("binding"),
                     field<&OpenComputerAccessWire::persistent>("persistent"));
    }
    static OpenComputerAccessWire decodeJson(json::Value v, const json::Path& path);
};

}  // namespace qel
