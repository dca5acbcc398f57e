#include "Computer/Wire/TargetBindings.h"

#include "platform/text/Pattern.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

constexpr std::array<std::string_view, 1> kKindKey{"kind"};

}  // namespace

std::optional<json::Failure> TargetBindingRules::checkOrigins(const std::vector<std::string>& origins) {
    for (const auto& origin : origins) {
        const bool fits = !origin.empty() &&
                          text::graphemeCount(origin) <= static_cast<std::size_t>(TargetBindingRules::maxOriginCharacters) &&
                          text::patternMatches(ComputerWirePattern::origin, origin);
        if (!fits) return json::messageFailure("allowedOrigins has " + origin + ".");
    }
    return std::nullopt;
}

TargetBindingBrowser TargetBindingBrowser::decodeJson(json::Value v, const json::Path& path) {
    json::Keyed c = json::Keyed::strict(v, path, keys);
    TargetBindingBrowser out;
    // The page rule is read before the other members.
    {
        json::Path at(path, "pageRule");
        out.urlPrefix = json::decodeValue<TargetBindingPageRule>(c.require("pageRule"), at).urlPrefix;
    }
    for (std::string_view name : {"bindingId", "revision", "hash", "label", "profileId", "allowedOrigins", "startUrl"}) {
        json::readMember(c, out, name);
    }
    return out;
}

void TargetBindingBrowser::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("bindingId");
    w.string(bindingId);
    w.key("revision");
    w.int64(revision);
    w.key("hash");
    w.string(hash);
    writeBrowserContent(w, label, profileId, allowedOrigins, startUrl, urlPrefix);
    w.endObject();
}

void writeBrowserContent(json::Writer& w, const std::string& label, const std::string& profileId,
                         const std::vector<std::string>& allowedOrigins, const std::string& startUrl,
                         const std::string& urlPrefix) {
    w.key("kind");
    w.string("browser");
    w.key("label");
    w.string(label);
    w.key("profileId");
    w.string(profileId);
    w.key("allowedOrigins");
    json::encodeValue(allowedOrigins, w);
    w.key("startUrl");
    w.string(startUrl);
    w.key("pageRule");
    json::encodeValue(TargetBindingPageRule{urlPrefix}, w);
}

const std::string& TargetBindingWire::bindingId() const {
    return std::visit([](const auto& b) -> const std::string& { return b.bindingId; }, value);
}

std::int64_t TargetBindingWire::revision() const {
    return std::visit([](const auto& b) { return b.revision; }, value);
}

const std::string& TargetBindingWire::label() const {
    return std::visit([](const auto& b) -> const std::string& { return b.label; }, value);
}

ComputerTargetKind TargetBindingWire::kind() const {
    return std::holds_alternative<Browser>(value) ? ComputerTargetKind::browser : ComputerTargetKind::native;
}

TargetBindingWire TargetBindingWire::decodeJson(json::Value v, const json::Path& path) {
    ComputerTargetKind kind;
    {
        json::Keyed c = json::Keyed::open(v, path, kKindKey);
        json::Path at(path, "kind");
        kind = json::decodeValue<ComputerTargetKind>(c.require("kind"), at);
    }
    TargetBindingWire out;
    switch (kind) {
    case ComputerTargetKind::browser: out.value = json::decodeValue<Browser>(v, path); break;
    case ComputerTargetKind::native: out.value = json::decodeValue<Native>(v, path); break;
    }
    return out;
}

}  // namespace qel
