#pragma once
// Screen sharing and visual sources: the screenShare and screenContext operations (read only), the
// source cursor (both ways), and the share reply and visual sources (written only).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/ComputerWireRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

// A reader's place in one source's frames.
struct ScreenCursorWire {
    std::string sourceId;
    std::int64_t sequence = 0;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ScreenCursorWire::sourceId>("sourceId", ComputerWireKind::identifier),
                     field<&ScreenCursorWire::sequence>("sequence", Int{0, json::kMaxInt}));
    }
};
extern template struct json::Codec<ScreenCursorWire>;

// The operation of kind "screenShare". Its variant is chosen by "mode" before the object is checked
// strictly; "kind" is then required to be "screenShare".
struct ScreenShareOperationWire {
    struct Start {
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "screenShare"), literal("mode", "start"));
        }
    };
    struct Stop {
        std::optional<std::string> sourceId;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "screenShare"), literal("mode", "stop"),
                         field<&Stop::sourceId>("sourceId", ComputerWireKind::identifier));
        }
    };
    struct Read {
        std::optional<std::vector<ScreenCursorWire>> after;  // absent differs from empty
        std::int64_t timeoutMs = 0;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "screenShare"), literal("mode", "read"),
                         field<&Read::after>("after", Items{0, 4}),
                         field<&Read::timeoutMs>("timeoutMs", Int{0, 30000}));
        }
    };

    std::variant<Start, Stop, Read> value;

    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"ScreenShareOperationWire", "mode"}.unknown("Unknown screen sharing mode.");
    }
};
extern template struct json::Codec<ScreenShareOperationWire>;

// The operation of kind "screenContext": the visual context of up to four targets.
struct ScreenContextOperationWire {
    std::vector<std::string> targetRefIds;
    bool includeShared = false;
    std::int64_t limit = 1;

    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "screenContext"),
                     field<&ScreenContextOperationWire::targetRefIds>(
                         "targetRefIds", Each{ComputerWireKind::reference, Items{0, 4, true}, "Invalid visual target ref."}),
                     field<&ScreenContextOperationWire::includeShared>("includeShared"),
                     field<&ScreenContextOperationWire::limit>("limit", Int{1, 4}));
    }
};
extern template struct json::Codec<ScreenContextOperationWire>;

// ScreenShareReplyWire.Ended and .Unavailable: why sharing ended, why a source has no frame.
enum class ScreenShareEnded { notStarted, cancelled, stopped, finished, disconnected, captureFailed };
enum class ScreenShareUnavailable {
    starting,
    blank,
    suspended,
    captureFailed,
    locked,
    targetUnavailable,
    permission,
    disconnected
};

}  // namespace qel

template <>
struct qel::RawValues<qel::ScreenShareEnded> {
    using enum qel::ScreenShareEnded;
    static constexpr std::string_view name = "Ended";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::ScreenShareEnded>>({
        {notStarted, "notStarted"},
        {cancelled, "cancelled"},
        {stopped, "stopped"},
        {finished, "finished"},
        {disconnected, "disconnected"},
        {captureFailed, "captureFailed"},
    });
};

template <>
struct qel::RawValues<qel::ScreenShareUnavailable> {
    using enum qel::ScreenShareUnavailable;
    static constexpr std::string_view name = "Unavailable";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::ScreenShareUnavailable>>({
        {starting, "starting"},
        {blank, "blank"},
        {suspended, "suspended"},
        {captureFailed, "captureFailed"},
        {locked, "locked"},
        {targetUnavailable, "targetUnavailable"},
        {permission, "permission"},
        {disconnected, "disconnected"},
    });
};

namespace qel {

// One visual source as the host last checked it, by "state". Written only; nothing of it is checked or
// clipped. Times are kept as their wire timestamps and frame bytes as their Base64 text.
struct ComputerVisualSourceWire {
    struct Frame {
        std::string capturedAt;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::string base64;  // the JPEG bytes

        Frame() = default;
        Frame(time::Instant capturedAt, std::int64_t width, std::int64_t height, const std::vector<std::uint8_t>& data);

        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("state", "frame"), field<&Frame::capturedAt>("capturedAt"), field<&Frame::width>("width"),
                         field<&Frame::height>("height"), literal("mime", "image/jpeg"), field<&Frame::base64>("base64"));
        }
    };
    struct Unavailable {
        ScreenShareUnavailable reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("state", "unavailable"), field<&Unavailable::reason>("reason"));
        }
    };
    struct Unchanged {
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("state", "unchanged"));
        }
    };
    struct Content {
        std::variant<Frame, Unavailable, Unchanged> value;
        static constexpr json::UnionInfo unionInfo() { return {"Content", "state"}; }
    };

    std::string sourceId;
    std::string label;
    std::int64_t sequence = 0;
    std::string checkedAt;
    Content content{Unchanged{}};

    ComputerVisualSourceWire() = default;
    ComputerVisualSourceWire(std::string sourceId, std::string label, std::int64_t sequence, time::Instant checkedAt,
                             std::variant<Frame, Unavailable, Unchanged> content);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerVisualSourceWire;
        return table(field<&W::sourceId>("sourceId"), field<&W::label>("label"), field<&W::sequence>("sequence"),
                     field<&W::checkedAt>("checkedAt"), inlined<&W::content>());
    }
};
// Written only: its encoder and equality are built once; it has no decoder.
extern template void json::Codec<ComputerVisualSourceWire>::encode(const ComputerVisualSourceWire&, json::Writer&);
extern template bool json::Codec<ComputerVisualSourceWire>::equal(const ComputerVisualSourceWire&, const ComputerVisualSourceWire&);

// The answer of kind "screenShare", written into the reply value object with "kind" included.
struct ScreenShareReplyWire {
    using Ended = ScreenShareEnded;
    using Unavailable = ScreenShareUnavailable;

    struct Sharing {
        std::vector<ComputerVisualSourceWire> sources;  // always written, also when empty
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "screenShare"), literal("state", "sharing"),
                         field<&Sharing::sources>("sources"));
        }
    };
    struct EndedWith {
        Ended reason = Ended::notStarted;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("kind", "screenShare"), literal("state", "ended"),
                         field<&EndedWith::reason>("reason"));
        }
    };

    std::variant<Sharing, EndedWith> value;

    static constexpr json::UnionInfo unionInfo() { return {"ScreenShareReplyWire", "state"}; }
};
// Written only: its encoder and equality are built once; it has no decoder.
extern template void json::Codec<ScreenShareReplyWire>::encode(const ScreenShareReplyWire&, json::Writer&);
extern template bool json::Codec<ScreenShareReplyWire>::equal(const ScreenShareReplyWire&, const ScreenShareReplyWire&);

}  // namespace qel
