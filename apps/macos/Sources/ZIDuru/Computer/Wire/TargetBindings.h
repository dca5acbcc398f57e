#pragma once
// A target binding: the agent service's saved description of a browser profile limited to web origins,
// or of a native application. The host only reads bindings; the writer exists so that a decoded
// binding can be shown in its wire form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "platform/json/Record.h"

namespace qel {

namespace TargetBindingRules {

inline constexpr std::int64_t maxLabel = 120;
inline constexpr std::int64_t maxOrigins = 20;
// An allowed origin: up to 512 user-perceived characters, a scheme and a host with an optional port.
inline constexpr json::decl::Text origin{1, 512, ComputerWirePattern::origin, json::Unit::graphemes};

// "allowedOrigins has <origin>." for the first origin that is not "http(s)://host[:port]".
std::optional<json::Failure> checkOrigins(const std::vector<std::string>& origins);

}  // namespace TargetBindingRules

// TargetBindingWire.PageRule: the object under "pageRule".
struct TargetBindingPageRule {
    std::string urlPrefix;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TargetBindingPageRule::urlPrefix>("urlPrefix", ComputerWireKind::webAddress));
    }
};

// TargetBindingWire.Browser: the page rule is read before the other members.
struct TargetBindingBrowser {
    std::string bindingId;
    std::int64_t revision = 1;
    std::string hash;
    std::string label;
    std::string profileId;
    std::vector<std::string> allowedOrigins;
    std::string startUrl;
    TargetBindingPageRule pageRule;

    static constexpr auto members() {
        using namespace json::decl;
        using namespace TargetBindingRules;
        using W = TargetBindingBrowser;
        return table(field<&W::bindingId>("bindingId", ComputerWireKind::identifier),
                     field<&W::revision>("revision", Int{1, json::kMaxInt}),
                     field<&W::hash>("hash", ComputerWireKind::contentHash), literal("kind", ComputerTargetKind::browser),
                     field<&W::label>("label", Text{1, maxLabel}),
                     field<&W::profileId>("profileId", ComputerWireKind::identifier),
                     field<&W::allowedOrigins>("allowedOrigins", Items{1, maxOrigins, true}).checked(&checkOrigins),
                     field<&W::startUrl>("startUrl", ComputerWireKind::webAddress), field<&W::pageRule>("pageRule"),
                     readingOrder("pageRule"));
    }
};

// TargetBindingWire.Native
struct TargetBindingNative {
    std::string bindingId;
    std::int64_t revision = 1;
    std::string hash;
    std::string label;
    std::string bundleId;
    std::string appName;
    std::string appPath;
    std::optional<std::string> teamId;

    static constexpr auto members() {
        using namespace json::decl;
        using W = TargetBindingNative;
        return table(field<&W::bindingId>("bindingId", ComputerWireKind::identifier),
                     field<&W::revision>("revision", Int{1, json::kMaxInt}),
                     field<&W::hash>("hash", ComputerWireKind::contentHash), literal("kind", ComputerTargetKind::native),
                     field<&W::label>("label", Text{1, TargetBindingRules::maxLabel}),
                     field<&W::bundleId>("bundleId", Text{1, 255}), field<&W::appName>("appName", Text{1, 255}),
                     field<&W::appPath>("appPath", ComputerWireKind::absolutePath),
                     field<&W::teamId>("teamId", Text{1, 32}));
    }
};

struct TargetBindingWire {
    using PageRule = TargetBindingPageRule;
    using Browser = TargetBindingBrowser;
    using Native = TargetBindingNative;

    std::variant<Browser, Native> value;

    const std::string& bindingId() const;
    std::int64_t revision() const;
    const std::string& label() const;
    ComputerTargetKind kind() const;

    // "kind" is read as a ComputerTargetKind (its own failure otherwise) and chooses the variant.
    static constexpr json::UnionInfo unionInfo() { return {"TargetBindingWire", "kind"}; }
};
extern template struct json::Codec<TargetBindingWire>;

}  // namespace qel
