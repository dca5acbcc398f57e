/*
 * Describes an outgoing save request through constexpr member tables that json::Codec works from.
 * The request wraps a Content, whose variant holds either a browser or a native payload, and each
 * payload's table opens with a literal tag naming which one it is. The codec is instantiated once
 * in the matching .cpp, so files that include this header only refer to it.
 */
#pragma once
// A binding's content without identifier, revision and hash (the access candidate the host offers),
// and the request that asks the agent service to save one. Written only; no bound is checked here.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Computer/Wire/TargetBindings.h"
#include "platform/json/Record.h"

namespace qel {

struct SaveComputerBindingRequestWire {
    struct Content {
        struct Browser {
            std::string label;
            std::string profileId;
            std::vector<std::string> allowedOrigins;
            std::string startUrl;
            TargetBindingPageRule pageRule;  // as bindings carry it

            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("kind", "browser"), field<&Browser::label>("label"),
                             field<&Browser::profileId>("profileId"), field<&Browser::allowedOrigins>("allowedOrigins"),
                             field<&Browser::startUrl>("startUrl"), field<&Browser::pageRule>("pageRule"));
            }
        };
        struct Native {
            std::string label;
            std::string bundleId;
            std::string appName;
            std::string appPath;
            // The one native field that can be absent; an empty string here is a present value,
            // distinct from nullopt.
            std::optional<std::string> teamId;

            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("kind", "native"), field<&Native::label>("label"),
                             field<&Native::bundleId>("bundleId"), field<&Native::appName>("appName"),
                             field<&Native::appPath>("appPath"), field<&Native::teamId>("teamId"));
            }
        };

        // Browser comes first, so a default-constructed Content holds an empty Browser, not a
        // Native; reordering the alternatives would change that.
        std::variant<Browser, Native> value;

        // The key named here must stay the same as the literal that opens both payload tables,
        // "kind".
        static constexpr json::UnionInfo unionInfo() { return {"Content", "kind"}; }
    };

    std::optional<std::string> bindingId;
    std::optional<std::int64_t> expectedRevision;
    Content content;

    // Has to be spelled out, since the constructor below suppresses the implicit default one.
    SaveComputerBindingRequestWire() = default;
    // Takes content first although it is declared last; members are still initialized in
    // declaration order.
    SaveComputerBindingRequestWire(Content content, std::optional<std::string> bindingId,
                                   std::optional<std::int64_t> expectedRevision)
        : bindingId(std::move(bindingId)), expectedRevision(expectedRevision), content(std::move(content)) {}

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SaveComputerBindingRequestWire::bindingId>("bindingId"),
                     field<&SaveComputerBindingRequestWire::expectedRevision>("expectedRevision"),
                     field<&SaveComputerBindingRequestWire::content>("content"));
    }
};
extern template struct json::Codec<SaveComputerBindingRequestWire>;

}  // namespace qel
