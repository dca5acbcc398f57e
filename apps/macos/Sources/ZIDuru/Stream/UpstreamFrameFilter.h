#pragma once
// What the page may send upstream on its own stream socket: text frames of at most 64 KiB that are one
// JSON object with exactly one string "type", "subscribe" or "ping". Anything else closes the page's
// socket with 1008 and a fixed reason. Never fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/enums/RawValues.h"

namespace qel {

struct UpstreamFrame {
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    std::string bytes;  // the text's UTF-8 bytes, or the binary payload

    static UpstreamFrame text(std::string t) { return {Kind::text, std::move(t)}; }
    static UpstreamFrame binary(std::string data) { return {Kind::binary, std::move(data)}; }
};

enum class UpstreamFrameType { subscribe, ping };

template <>
struct RawValues<UpstreamFrameType> {
    static constexpr std::string_view name = "UpstreamFrameType";
    using E = UpstreamFrameType;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::subscribe, "subscribe"},
        {E::ping, "ping"},
    });
};

struct UpstreamVerdict {
    struct Forward {
        UpstreamFrameType type;
        friend bool operator==(const Forward&, const Forward&) = default;
    };
    struct Close {
        std::uint16_t code;
        std::string reason;
        friend bool operator==(const Close&, const Close&) = default;
    };
    std::variant<Forward, Close> value;
    friend bool operator==(const UpstreamVerdict&, const UpstreamVerdict&) = default;
};

namespace WebSocketCloseCode {

inline constexpr std::uint16_t policyViolation = 1008;
inline constexpr std::uint16_t serviceRestart = 1012;

// 3000 to 4999 pass unchanged; every other code becomes 1000.
std::uint16_t upstream(long long pageCode);
// The longest leading run of whole characters that fits in 123 UTF-8 bytes.
std::string reason(std::string_view text);

}  // namespace WebSocketCloseCode

namespace UpstreamFrameFilter {

inline constexpr std::size_t maxFrameBytes = 65536;

UpstreamVerdict check(const UpstreamFrame& frame);

}  // namespace UpstreamFrameFilter

}  // namespace qel
