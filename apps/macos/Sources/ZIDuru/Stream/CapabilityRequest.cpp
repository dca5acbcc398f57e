#include "Stream/CapabilityRequest.h"

#include "platform/text/Characters.h"

namespace qel {

namespace {

struct CapabilityRequestReading {
    std::string id;
    std::int64_t revision = 0;
    DesktopCapability capability = DesktopCapability::filePick;
    std::optional<JSONValue> input;
    std::string taskId;
    std::string runId;
    std::string executionId;
    std::string operationId;
    std::string expiresAt;
    std::string createdAt;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = CapabilityRequestReading;
        return table(field<&R::id>("id"), field<&R::revision>("revision"), field<&R::capability>("capability"),
                     optionalOrNull<&R::input>("input"), field<&R::taskId>("taskId"), field<&R::runId>("runId"),
                     field<&R::executionId>("executionId"), field<&R::operationId>("operationId"),
                     field<&R::expiresAt>("expiresAt"), field<&R::createdAt>("createdAt"));
    }
};

}  // namespace

template struct json::Codec<CapabilityRequest>;
template void json::Codec<CapabilityResult>::encode(const CapabilityResult&, json::Writer&);
template bool json::Codec<CapabilityResult>::equal(const CapabilityResult&, const CapabilityResult&);

CapabilityRequest CapabilityRequest::decodeJson(json::Value v, const json::Path& path) {
    auto r = json::Codec<CapabilityRequestReading>::decode(v, path);
    return CapabilityRequest{std::move(r.id),          r.revision,
                             r.capability,             r.input ? std::move(*r.input) : JSONValue(nullptr),
                             std::move(r.taskId),      std::move(r.runId),
                             std::move(r.executionId), std::move(r.operationId),
                             std::move(r.expiresAt),   std::move(r.createdAt)};
}

CapabilityResult CapabilityResult::success(const CapabilityRequest& request, JSONValue value) {
    return CapabilityResult{request.id, request.revision, true, std::move(value), std::nullopt};
}

CapabilityResult CapabilityResult::failure(const CapabilityRequest& request, std::string_view error) {
    return CapabilityResult{request.id, request.revision, false, std::nullopt,
                            text::clipGraphemes(error, maxErrorLength)};
}

}  // namespace qel
