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
// Allowed origins count user-perceived characters.
inline constexpr std::int64_t maxOriginCharacters = 512;

// "allowedOrigins has <origin>." for the first origin that is not "http(s)://host[:port]".
std::optional<json::Failure> checkOrigins(const std::vector<std::string>& origins);

}  // namespace TargetBindingRules

// TargetBindingWire.PageRule: the object under "pageRule"; the binding keeps only its text.
struct TargetBindingPageRule {
    std::string urlPrefix;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TargetBindingPageRule::urlPrefix>("urlPrefix", ComputerWireKind::webAddress));
    }
};

// TargetBindingWire.Browser
struct TargetBindingBrowser {
    std::string bindingId;
    std::int64_t revision = 1;
    std::string hash;
    std::string label;
    std::string profileId;
    std::vector<std::string> allowedOrigins;
    std::string startUrl;
    std::string urlPrefix;

    static constexpr std::array<std::string_view, 9> keys{"bindingId", "revision",       "hash",
                                                          "kind",      "label",          "profileId",
                                                          "allowedOrigins", "startUrl", "pageRule"};

    // The rules of the stored members (and equality); "urlPrefix" is read from "pageRule".
    static constexpr auto members() {
        using namespace json::decl;
        using namespace TargetBindingRules;
        using W = TargetBindingBrowser;
        return table(field<&W::bindingId>("bindingId", ComputerWireKind::identifier),
                     field<&W::revision>("revision", Int{1, json::kMaxInt}),
                     field<&W::hash>("hash", ComputerWireKind::contentHash),
                     field<&W::label>("label", Text{1, maxLabel}),
                     field<&W::profileId>("profileId", ComputerWireKind::identifier),
                     field<&W::allowedOrigins>("allowedOrigins", Items{1, maxOrigins, true}).checked(&checkOrigins),
                     field<&W::startUrl>("startUrl", ComputerWireKind::webAddress),
                     field<&W::urlPrefix>("urlPrefix", ComputerWireKind::webAddress));
    }
    static TargetBindingBrowser decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
};

// The browser members after the identity, as bindings and binding saves write them: "kind", label,
// profile, origins, start address, and the prefix nested in "pageRule".
void writeBrowserContent(json::Writer& w, const std::string& label, const std::string& profileId,
                         const std::vector<std::string>& allowedOrigins, const std::string& startUrl,
                         const std::string& urlPrefix);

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
        // "kind" was read by the union; here it only belongs to the key set.
        return table(field<&W::bindingId>("bindingId", ComputerWireKind::identifier),
                     field<&W::revision>("revision", Int{1, json::kMaxInt}),
                     field<&W::hash>("hash", ComputerWireKind::contentHash), literal("kind", "native"),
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

    static constexpr json::UnionInfo unionInfo() { return {"TargetBindingWire", "kind"}; }
    // "kind" is read alone as a ComputerTargetKind, then the variant holds the whole object.
    static TargetBindingWire decodeJson(json::Value v, const json::Path& path);
};

}  // namespace qel
