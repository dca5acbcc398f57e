#pragma once
// The walk over one parsed JSON value that the document and JSON-lines pipelines share: the whole
// value of a secret-named key becomes "<redacted>" (null stays null), harmless structural leaves stay,
// strings holding a JSON object are walked as JSON, every other string goes through the free-text
// scrub. The walked value is written to `out` (compact, keys sorted by bytes, "/" as "\/"); `changed`
// tells whether it differs from the input. The budget is checked on every 64th node, and whenever the
// text scrubbed since the last check reaches a capped line's length (ScrubberPipelines.cpp).

#include <cstddef>
#include <cstdint>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "platform/json/Json.h"
#include "platform/json/Writer.h"

namespace qel::DiagnosticsScrubber {

struct ScrubContext;  // what a budget check reads (ScrubberPipelines.h)

// Shared by every walk and line of one file.
struct WalkState {
    std::uint64_t steps = 0;
    std::int64_t hits = 0;
    std::size_t bytesSinceCheck = 0;  // text given to the line rules since the last budget check
};

inline constexpr json::WriterOptions kScrubWriterOptions{json::KeyOrder::sorted, json::Slash::escaped};

void scrubJsonNode(json::Value value, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                   const ScrubContext& context, WalkState& state, bool& changed, json::Writer& out);

}  // namespace qel::DiagnosticsScrubber
