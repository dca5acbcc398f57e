#include "Computer/Wire/Conditions.h"

#include <array>

namespace qel {

namespace {

template <class Case>
ComputerConditionWire readCase(json::Value v, const json::Path& path) {
    return {json::decodeRecord<Case>(v, path)};
}

}  // namespace

void ComputerConditionWire::NewText::checkMembers(const NewText& n, const json::Keyed& c) {
    if (n.locator && n.region) {
        json::fail(json::ErrorKind::dataCorrupted, c.path(), "newText cannot combine locator and region.");
    }
}

ComputerConditionWire ComputerConditionWire::decodeJson(json::Value v, const json::Path& path) {
    static constexpr std::array<std::string_view, 6> kKeys{"kind", "locator", "text", "pattern", "path", "region"};
    const json::Keyed c = json::Keyed::open(v, path, kKeys);
    const json::Path at(path, "kind");
    const std::string kind = json::readString(c.require("kind"), at);
    if (kind == "menuItemAvailable") return readCase<MenuItemAvailable>(v, path);
    if (kind == "enabled") return readCase<Enabled>(v, path);
    if (kind == "valueEquals") return readCase<ValueEquals>(v, path);
    if (kind == "textAppears") return readCase<TextAppears>(v, path);
    if (kind == "urlMatches") return readCase<UrlMatches>(v, path);
    if (kind == "newText") return readCase<NewText>(v, path);
    json::fail(json::ErrorKind::dataCorrupted, path, "Unknown condition " + kind + ".");
}

}  // namespace qel
