/*
 * Compiles the fallback line's JSON codec once.
 */
#include "Diagnostics/Scrubber/Pipelines/ScrubberRawFallbackWrapper.h"

#include "platform/json/Codec.h"

namespace qel {

// The header's extern template leaves other includers to link against this.
template struct json::Codec<RawFallbackWrapper>;

}  // namespace qel
