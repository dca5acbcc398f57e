#pragma once
// A JSON-lines line that could not be handled as JSON (not JSON, or over 4 KiB), written in its place
// with its scrubbed text: {"raw_scrubbed":"..."}.

#include <string>

#include "platform/json/Record.h"

namespace qel {

struct RawFallbackWrapper {
    std::string rawScrubbed;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&RawFallbackWrapper::rawScrubbed>("raw_scrubbed"));
    }
};
extern template struct json::Codec<RawFallbackWrapper>;

}  // namespace qel
