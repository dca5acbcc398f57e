/*
 * Looks up wire error codes, for direct callers and the JSON decoder alike, and builds error
 * records whose message is clipped to the bound the record's table checks.
 */
#include "Computer/Wire/ComputerErrors.h"

#include "Computer/Wire/WireClip.h"

namespace qel {

std::optional<ComputerErrorCode> readComputerErrorCode(std::string_view text) {
    if (auto code = fromRawValue<ComputerErrorCode>(text)) return code;
    // "paused" is not a raw value, so it gets past the first lookup and comes back from this table
    // as cancelled.
    for (const auto& [retired, code] : kComputerErrorCodeRetired) {
        if (retired == text) return code;
    }
    return std::nullopt;
}

ComputerErrorCode RawValues<ComputerErrorCode>::decodeJson(json::Value v, const json::Path& path) {
    // Checked before getString, so a number fails as a type mismatch and not as an unknown code.
    if (v.type() != json::Type::string) json::failTypeMismatch(path, "String", v);
    const std::string_view text = v.getString();
    if (auto code = readComputerErrorCode(text)) return *code;
    json::fail(json::ErrorKind::dataCorrupted, path, "Unknown computer error code " + json::echoed(text) + ".");
}

ComputerErrorWire::ComputerErrorWire(ComputerErrorCode code, std::string_view message,
                                     std::optional<ComputerRefusalReason> reason)
    : code(code), message(wireClipped(message, ComputerWireLimits::maxErrorMessage)), reason(reason) {}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerErrorWire>;
template struct json::Codec<ComputerGrantRefWire>;

}  // namespace qel
