/*
 * Sorts one text from the control stream into a frame, an ignored text or a malformed one. It
 * reads the text twice: decode() first takes only the type, then decodeTyped() picks the body
 * record for that type and decodes the whole text again. The body records mirror the wire and stay
 * private here; their contents are moved into the public frame types. No state is kept between
 * calls, so frames may be decoded in any order.
 */
#include "Stream/ControlFrameDecoder.h"

#include <array>

namespace qel {

namespace {

using namespace ControlFrames;

// Lenient, so the members that belong to the body do not stop the type from being read.
struct Envelope {
    std::string type;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&Envelope::type>("type"));
    }
};

struct StatusBody {
    std::int64_t running = 0;
    std::int64_t attention = 0;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&StatusBody::running>("running"), field<&StatusBody::attention>("attention"));
    }
};

struct TaskActivityBody {
    TaskActivitySnapshotWire snapshot;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TaskActivityBody::snapshot>("snapshot"));
    }
};

// The request sits in a member of its own beside the type, so this wrapper is decoded first and
// then gives up its content.
struct RequestBody {
    CapabilityRequest request;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&RequestBody::request>("request"));
    }
};

struct RegisteredBody {
    std::string clientId;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&RegisteredBody::clientId>("clientId"));
    }
};

struct AckBody {
    std::string requestId;
    bool ok = false;
    std::optional<std::string> error;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&AckBody::requestId>("requestId"), field<&AckBody::ok>("ok"),
                     optionalOrNull<&AckBody::error>("error"));
    }
};

struct FailureBody {
    std::string error;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FailureBody::error>("error"));
    }
};

struct InvalidateBody {
    std::string scope;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&InvalidateBody::scope>("scope"));
    }
};

ControlFrameDecoding framed(ControlFrame f) { return {ControlFrameDecoding::Frame{std::move(f)}}; }
ControlFrameDecoding ignored(std::optional<std::string> type) { return {ControlFrameDecoding::Ignored{std::move(type)}}; }

// Turns a decoding error into an empty result and leaves its meaning to the caller: decode()
// treats it as ignored, while decodeTyped() mostly treats it as malformed.
template <class Body>
std::optional<Body> body(std::string_view text) {
    try {
        return json::decode<Body>(text);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// Expects the type already read from this same text. The comparisons are exact and case-sensitive,
// so "Status" falls through to the ignored result at the end.
ControlFrameDecoding decodeTyped(std::string_view text, const std::string& type) {
    // Captures the type by reference, which holds because the lambda is called only before this
    // function returns; the result gets its own copy.
    auto malformed = [&] { return ControlFrameDecoding{ControlFrameDecoding::Malformed{type}}; };
    if (type == "status") {
        auto b = body<StatusBody>(text);
        // The record accepts any 64-bit integer, so the sign is checked here: running -1 with
        // attention 0 is malformed, while 0 and 0 is a frame.
        if (!b || b->running < 0 || b->attention < 0) return malformed();
        return framed({Status{b->running, b->attention}});
    }
    if (type == "task.activity") {
        auto b = body<TaskActivityBody>(text);
        if (!b) return malformed();
        return framed({TaskActivity{std::move(b->snapshot)}});
    }
    if (type == "capability.request") {
        auto b = body<RequestBody>(text);
        if (!b) return malformed();
        return framed({CapabilityRequested{std::move(b->request)}});
    }
    if (type == "capability.registered") {
        auto b = body<RegisteredBody>(text);
        if (!b) return malformed();
        return framed({CapabilityRegistered{std::move(b->clientId)}});
    }
    if (type == "capability.ack") {
        auto b = body<AckBody>(text);
        if (!b) return malformed();
        return framed({CapabilityAck{std::move(b->requestId), b->ok, std::move(b->error)}});
    }
    if (type == "computer.request") {
        // The computer frames decode straight into the types of the computer wire, so their format
        // rules live there and not in a local body record.
        auto b = body<ComputerServiceFrames::Request>(text);
        if (!b) return malformed();
        return framed({ComputerRequest{std::move(b->request)}});
    }
    if (type == "computer.cancel") {
        auto b = body<ComputerServiceFrames::Cancel>(text);
        if (!b) return malformed();
        return framed({ComputerCancel{std::move(b->cancel)}});
    }
    // No body is decoded, so other members of a pong cannot make it malformed.
    if (type == "pong") return framed({Pong{}});
    if (type == "error") {
        auto b = body<FailureBody>(text);
        if (!b) return malformed();
        return framed({Error{std::move(b->error)}});
    }
    if (type == "invalidate") {
        static constexpr std::array<std::pair<std::string_view, Invalidated>, 4> scopes{{
            {"widgets", Invalidated::widgets},
            {"automations", Invalidated::automations},
            {"taskNotices", Invalidated::taskNotices},
            {"addons", Invalidated::addons},
        }};
        auto b = body<InvalidateBody>(text);
        // Unlike the branches above, a missing or badly typed scope is not malformed here. It ends
        // up as ignored, the same as an unknown scope, so {"type":"invalidate","scope":"other"}
        // keeps its type and changes nothing else.
        if (b) {
            for (const auto& [name, scope] : scopes) {
                if (b->scope == name) return framed({scope});
            }
        }
        return ignored(type);
    }
    // Keeps the type name, which tells an unhandled type apart from a text that had no readable
    // type.
    return ignored(type);
}

}  // namespace

ControlFrameDecoding ControlFrameDecoder::decode(std::string_view text) {
    auto envelope = body<Envelope>(text);
    if (!envelope) return ignored(std::nullopt);
    return decodeTyped(text, envelope->type);
}

}  // namespace qel
