#include "Computer/Wire/Locators.h"

#include <array>

namespace qel {

void ComputerLocatorWire::Semantic::checkMembers(const Semantic& s, const json::Keyed& c) {
    if (!s.role && !s.name && !s.label && !s.placeholder && !s.text) {
        json::fail(json::ErrorKind::dataCorrupted, c.path(), "A locator needs a field.");
    }
}

ComputerLocatorWire ComputerLocatorWire::decodeJson(json::Value v, const json::Path& path) {
    static constexpr std::array<std::string_view, 1> kRef{"ref"};
    const bool byReference = json::Keyed::open(v, path, kRef).contains("ref");
    if (byReference) return {json::decodeRecord<Ref>(v, path)};
    return {json::decodeRecord<Semantic>(v, path)};
}

ComputerImagePointWire::ComputerImagePointWire(std::string capture, std::int64_t x, std::int64_t y)
    : capture(std::move(capture)), x(x < 0 ? 0 : x), y(y < 0 ? 0 : y) {}

std::optional<ComputerLocatorWire> ComputerPointLocatorWire::element() const {
    if (const auto* locator = std::get_if<ComputerLocatorWire>(&value)) return *locator;
    return std::nullopt;
}

ComputerPointLocatorWire ComputerPointLocatorWire::decodeJson(json::Value v, const json::Path& path) {
    static constexpr std::array<std::string_view, 1> kCapture{"capture"};
    const bool onImage = json::Keyed::open(v, path, kCapture).contains("capture");
    if (onImage) return {json::decodeRecord<ComputerImagePointWire>(v, path)};
    return {ComputerLocatorWire::decodeJson(v, path)};
}

}  // namespace qel
