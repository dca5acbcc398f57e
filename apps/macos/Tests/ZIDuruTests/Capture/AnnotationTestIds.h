#pragma once
// Annotation ids for the annotation tests.

#include <cstdint>

#include "platform/uuid/Uuid.h"

namespace qel::annotation_test {

// The id whose last byte is `n`, the rest zero.
inline uuid::Uuid id(std::uint8_t n) {
    uuid::Uuid u;
    u.bytes[15] = n;
    return u;
}

}  // namespace qel::annotation_test
