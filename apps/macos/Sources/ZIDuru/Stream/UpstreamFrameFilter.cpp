/*
 * Decides whether a frame may go upstream: only text frames holding a JSON object with a single
 * type of subscribe or ping are forwarded, and the rest get a close verdict with a reason. The
 * checks run in order, with size tested before any parsing. The close code helpers work on their
 * own.
 */
#include "Stream/UpstreamFrameFilter.h"

#include <optional>

#include "Stream/JSONMembers.h"
#include "platform/json/DecodingError.h"
#include "platform/json/Record.h"
#include "platform/text/Characters.h"

namespace qel {

namespace {

UpstreamVerdict close(std::string_view reason) {
    return {UpstreamVerdict::Close{WebSocketCloseCode::policyViolation, std::string(reason)}};
}

bool isJsonObject(std::string_view text) {
    try {
        json::PooledParser parser;
        return parser->parse(text).type() == json::Type::object;
    } catch (const json::DecodingError&) {
        return false;
    }
}

}  // namespace

namespace WebSocketCloseCode {

std::uint16_t upstream(long long pageCode) {
    // 3000 and 4999 pass unchanged, while 1001 or 5000 becomes 1000.
    if (pageCode >= 3000 && pageCode <= 4999) return static_cast<std::uint16_t>(pageCode);
    return 1000;
}

std::string reason(std::string_view text) {
    constexpr std::size_t limit = 123;
    if (text.size() <= limit) return std::string(text);
    std::string out;
    for (const auto& g : text::graphemes(text)) {
        // The limit is in bytes but the cut falls between graphemes: after 122 bytes a two-byte
        // character would make 124, so the result stays at 122.
        if (out.size() + g.size() > limit) break;
        out += g;
    }
    return out;
}

}  // namespace WebSocketCloseCode

UpstreamVerdict UpstreamFrameFilter::check(const UpstreamFrame& frame) {
    if (frame.kind == UpstreamFrame::Kind::binary) return close("Binary frames are not accepted.");
    const std::string_view text = frame.bytes;
    if (text.size() > maxFrameBytes) return close("The frame is too large.");
    // Must come before the member scan, which delimits values without validating them.
    if (!isJsonObject(text)) return close("The frame is not a JSON object.");
    auto members = JSONMembers::members(text);
    if (!members) return close("The frame is not a JSON object.");
    const JSONMembers::Member* type = nullptr;
    int count = 0;
    for (const auto& m : *members) {
        if (m.key == "type") {
            type = &m;
            ++count;
        }
    }
    // Repeats are refused even when their values agree.
    if (count != 1) return close("The frame needs exactly one string type.");
    // A type that is not a string, such as 1, gives nothing here and is refused.
    auto name = JSONMembers::decodeString(type->value);
    if (!name) return close("The frame needs exactly one string type.");
    if (*name == "subscribe") return {UpstreamVerdict::Forward{UpstreamFrameType::subscribe}};
    if (*name == "ping") return {UpstreamVerdict::Forward{UpstreamFrameType::ping}};
    return close("This frame type is not accepted.");
}

}  // namespace qel
