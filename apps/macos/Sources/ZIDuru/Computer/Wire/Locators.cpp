/*
 * Holds the locator rules that the member tables cannot express: a description needs at least one
 * field, and image coordinates are never built negative.
 */
#include "Computer/Wire/Locators.h"

namespace qel {

void ComputerLocatorWire::Semantic::checkMembers(const Semantic& s, const json::Keyed& c) {
    if (!s.role && !s.name && !s.label && !s.placeholder && !s.text) {
        json::fail(json::ErrorKind::dataCorrupted, c.path(), "A locator needs a field.");
    }
}

// Clamping keeps a built point within the decoder's lower bound of 0: (-3, 40) is stored as (0,
// 40).
ComputerImagePointWire::ComputerImagePointWire(std::string capture, std::int64_t x, std::int64_t y)
    : capture(std::move(capture)), x(x < 0 ? 0 : x), y(y < 0 ? 0 : y) {}

std::optional<ComputerLocatorWire> ComputerPointLocatorWire::element() const {
    if (const auto* locator = std::get_if<ComputerLocatorWire>(&value)) return *locator;
    return std::nullopt;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerLocatorWire>;
template struct json::Codec<ComputerImagePointWire>;
template struct json::Codec<ComputerPointLocatorWire>;

}  // namespace qel
