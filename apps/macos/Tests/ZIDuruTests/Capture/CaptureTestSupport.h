#pragma once
// Helpers the capture tests share: annotation ids, and rectangles as text for failure messages.

#include <cstdint>
#include <string>

#include "platform/geometry/Geometry.h"
#include "platform/uuid/Uuid.h"

namespace qel::capture_test {

// The id whose last byte is `n`, the rest zero.
inline uuid::Uuid id(std::uint8_t n) {
    uuid::Uuid u;
    u.bytes[15] = n;
    return u;
}

// "x,y wxh", for messages that compare rectangles.
inline std::string show(const geometry::Rect& r) {
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + "x" +
           std::to_string(r.size.height);
}

}  // namespace qel::capture_test
