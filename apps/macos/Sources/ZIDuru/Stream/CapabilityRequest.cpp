/*
 * Builds the JSON codecs that the header declares extern, and pairs each answer with its request
 * by copying the request's id and revision.
 */
#include "Stream/CapabilityRequest.h"

#include "platform/text/Characters.h"

namespace qel {

template struct json::Codec<CapabilityRequest>;
template void json::Codec<CapabilityResult>::encode(const CapabilityResult&, json::Writer&);
template bool json::Codec<CapabilityResult>::equal(const CapabilityResult&, const CapabilityResult&);

CapabilityResult CapabilityResult::success(const CapabilityRequest& request, JSONValue value) {
    return CapabilityResult{request.id, request.revision, true, std::move(value), std::nullopt};
}

CapabilityResult CapabilityResult::failure(const CapabilityRequest& request, std::string_view error) {
    // A failure carries no value, and its text is clipped by graphemes, not bytes.
    return CapabilityResult{request.id, request.revision, false, std::nullopt,
                            text::clipGraphemes(error, maxErrorLength)};
}

}  // namespace qel
