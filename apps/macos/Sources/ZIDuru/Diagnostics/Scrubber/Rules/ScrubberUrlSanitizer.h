#pragma once
// The first step of every scrubbed line: each URL is reduced to its scheme, placeholders for user,
// password, query and fragment, and its host only when it is loopback, this product's own or a listed
// public service host (otherwise only the first segment of an API path survives). Design-tool and
// cloud-dashboard links and file links become fixed placeholder links; a dashboard account identifier
// written as a key-value pair is redacted. A URL that cannot be parsed is replaced whole. Never fails.

#include <cstdint>
#include <string>
#include <string_view>

#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"

namespace qel::DiagnosticsScrubberURLSanitizer {

struct Result {
    std::string text;
    std::int64_t hits = 0;
    friend bool operator==(const Result&, const Result&) = default;
};

// The line with its URLs sanitized; `hits` is priorHits plus this step's replacements.
Result apply(std::string line, DiagnosticsScrubberFastScan::UTF8Features features, std::int64_t priorHits);

// One URL (its scheme as written); 0 hits when it stays unchanged.
Result sanitizeSingleURL(std::string_view url, std::string_view scheme);

}  // namespace qel::DiagnosticsScrubberURLSanitizer
