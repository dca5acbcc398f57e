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

    // The kind alone chooses (exact names); anything else is "Unknown access target." at the object.
    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"ComputerAccessTargetWire", "kind"}.unknown("Unknown access target.");
    }
};
extern template struct json::Codec<ComputerAccessTargetWire>;

// The openAccess operation's own members. Standing alone it also admits the operation's "kind" (which
// the operation reads), so its decoder is written by hand: the key set is the table's and "kind".
struct OpenComputerAccessWire {
    TargetBindingWire binding;
    bool persistent = false;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&OpenComputerAccessWire::binding>("binding"),
                     field<&OpenComputerAccessWire::persistent>("persistent"));
    }
    // By hand: the strict key set also admits "kind", which is read past and not kept.
    static OpenComputerAccessWire decodeJson(json::Value v, const json::Path& path);
};
extern template struct json::Codec<OpenComputerAccessWire>;

}  // namespace qel
