#pragma once
// What the agent service asks access for: an application by name or a website by URL (the
// prepareAccess payload). Read only.

#include <string>
#include <variant>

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
            return table(literal("kind", "website"), field<&Website::url>("url", Text{1, 2048, "^https?://"}));
        }
    };

    std::variant<Application, Website> value;

    static constexpr json::UnionInfo unionInfo() { return {"ComputerAccessTargetWire", "kind"}; }
    // The kind alone chooses (exact names); anything else is "Unknown access target." at the object.
    static ComputerAccessTargetWire decodeJson(json::Value v, const json::Path& path);
};

}  // namespace qel
