#pragma once
// Desktop capabilities the agent service may ask the shell for, the request it sends on the control
// stream and the shell's answer. Requests are read leniently (members not listed are skipped) and
// carry no length, pattern or date checks: the times stay text. A result is only written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/JSONValue.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

namespace qel {

enum class DesktopCapability { filePick, fileSave, selectionRead, clipboardRead, clipboardWrite };

template <>
struct RawValues<DesktopCapability> {
    static constexpr std::string_view name = "DesktopCapability";
    using E = DesktopCapability;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::filePick, "file.pick"},
        {E::fileSave, "file.save"},
        {E::selectionRead, "selection.read"},
        {E::clipboardRead, "clipboard.read"},
        {E::clipboardWrite, "clipboard.write"},
    });
};

struct CapabilityRequest {
    std::string id;
    std::int64_t revision = 0;
    DesktopCapability capability = DesktopCapability::filePick;
    JSONValue input;  // absent or null on the wire: the JSON null value; always written
    std::string taskId;
    std::string runId;
    std::string executionId;
    std::string operationId;
    std::string expiresAt;
    std::string createdAt;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = CapabilityRequest;
        return table(field<&R::id>("id"), field<&R::revision>("revision"), field<&R::capability>("capability"),
                     defaulted<&R::input>("input"), field<&R::taskId>("taskId"), field<&R::runId>("runId"),
                     field<&R::executionId>("executionId"), field<&R::operationId>("operationId"),
                     field<&R::expiresAt>("expiresAt"), field<&R::createdAt>("createdAt"));
    }
};
extern template struct json::Codec<CapabilityRequest>;

struct CapabilityResult {
    static constexpr std::size_t maxErrorLength = 2000;  // characters (grapheme clusters)

    std::string requestId;
    std::int64_t revision = 0;
    bool ok = false;
    std::optional<JSONValue> value;   // written only when present (the JSON null value included)
    std::optional<std::string> error;  // written only when present

    static CapabilityResult success(const CapabilityRequest& request, JSONValue value);
    // The error text keeps its first 2000 characters, never splitting one.
    static CapabilityResult failure(const CapabilityRequest& request, std::string_view error);

    static constexpr auto members() {
        using namespace json::decl;
        using R = CapabilityResult;
        return table(field<&R::requestId>("requestId"), field<&R::revision>("revision"), field<&R::ok>("ok"),
                     field<&R::value>("value"), field<&R::error>("error"));
    }
};
// Written only: no decoder is built.
extern template void json::Codec<CapabilityResult>::encode(const CapabilityResult&, json::Writer&);
extern template bool json::Codec<CapabilityResult>::equal(const CapabilityResult&, const CapabilityResult&);

}  // namespace qel
