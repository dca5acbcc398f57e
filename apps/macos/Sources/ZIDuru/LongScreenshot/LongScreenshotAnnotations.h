#pragma once
// What the markup on a kept band means to the long-screenshot logic: the areas its mosaics hide, and
// the canonical ask key that tells whether two asks are about the same band. A key is a list of signed
// 64-bit integers: numbers as their IEEE 754 bits (+0 and -0 both 0), booleans 1/0, enum cases by
// position, optionals as 0 or 1 then the value, strings as their scalar count then the code points.
// Two bands have equal keys exactly when their rounded edges and markup are equal, annotation ids and
// corner radii aside. The band's own members (`redactedAreas`, `redacts`, `askKey`) are declared with
// the record; the document's key is here.

#include <cstdint>
#include <vector>

#include "Capture/AnnotationDocument.h"

namespace qel {

// spotlightDim, the step format's position, stepStartIndex, then every annotation in document order.
std::vector<std::int64_t> askKey(const AnnotationDocument& document);

}  // namespace qel
