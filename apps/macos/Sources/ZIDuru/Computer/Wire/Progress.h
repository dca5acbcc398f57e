#pragma once
// How far one act has come: the progress report sent in computer.progress frames, and where the act
// takes place (a display, a page's viewport, an image, or no place).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

enum class ComputerProgressPhase { locating, dispatching, waiting, verifying, done, failed, cleared };

template <>
struct RawValues<ComputerProgressPhase> {
    static constexpr std::string_view name = "ComputerProgressPhase";
    using E = ComputerProgressPhase;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::locating, "locating"},
        {E::dispatching, "dispatching"},
        {E::waiting, "waiting"},
        {E::verifying, "verifying"},
        {E::done, "done"},
        {E::failed, "failed"},
        {E::cleared, "cleared"},
    });
};

// ComputerGeometryWire.Size: the object under "viewport" and "size". Its encoder is written by hand:
// a size JSON cannot hold (negative, NaN, infinite) is written as 0.
struct ComputerGeometrySize {
    double width = 0;
    double height = 0;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerGeometrySize::width>("width", Number{0, kWireInfinity}),
                     field<&ComputerGeometrySize::height>("height", Number{0, kWireInfinity}));
    }
    // By hand: each side goes through wireSize on the way out, which a table's writing does not do.
    void encodeJson(json::Writer& w) const;
};

// The variants of ComputerGeometryWire.
struct ComputerGeometryScreen {
    std::int64_t displayId = 0;
    ComputerRectWire rect;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "screen"),
                     field<&ComputerGeometryScreen::displayId>("displayId", Int{0, json::kMaxInt}),
                     field<&ComputerGeometryScreen::rect>("rect"));
    }
};

// The size is read before the other members.
struct ComputerGeometryViewport {
    std::string pageId;
    ComputerRectWire rect;
    ComputerGeometrySize viewport;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerGeometryViewport;
        return table(literal("kind", "viewport"), field<&W::pageId>("pageId", ComputerWireKind::reference),
                     field<&W::rect>("rect"), field<&W::viewport>("viewport"), readingOrder("viewport"));
    }
};

struct ComputerGeometryImage {
    std::optional<std::string> resourceId;
    ComputerRectWire rect;
    ComputerGeometrySize size;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerGeometryImage;
        return table(literal("kind", "image"), field<&W::resourceId>("resourceId", ComputerWireKind::identifier),
                     field<&W::rect>("rect"), field<&W::size>("size"), readingOrder("size"));
    }
};

struct ComputerGeometryUnavailable {
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "unavailable"));
    }
};

struct ComputerGeometryWire {
    using Size = ComputerGeometrySize;
    using Screen = ComputerGeometryScreen;
    using Viewport = ComputerGeometryViewport;
    using Image = ComputerGeometryImage;
    using Unavailable = ComputerGeometryUnavailable;

    std::variant<Screen, Viewport, Image, Unavailable> value;

    // "kind" chooses; any other kind is "Unknown geometry <kind>." at the geometry object.
    static constexpr json::UnionInfo unionInfo() {
        return json::UnionInfo{"ComputerGeometryWire", "kind"}.unknown("Unknown geometry {tag}.");
    }
};
extern template struct json::Codec<ComputerGeometryWire>;

struct ComputerProgressWire {
    std::string taskId;
    std::string runId;
    std::string operationId;
    std::string actionId;
    std::int64_t hostGeneration = 1;
    std::int64_t seq = 0;
    ComputerProgressPhase phase = ComputerProgressPhase::locating;
    std::optional<std::string> observationRefId;
    std::string validUntil;  // a wire timestamp; read back without a format check
    std::optional<ComputerStepKind> label;
    ComputerGeometryWire geometry;

    // The builder: validUntil as its wire timestamp, everything else as given. Nothing when the report
    // would be refused by its decoder (ids of the wrong form, a generation below 1, a negative seq, a
    // rectangle JSON cannot hold).
    static std::optional<ComputerProgressWire> make(std::string taskId, std::string runId, std::string operationId,
                                                    std::string actionId, std::int64_t hostGeneration,
                                                    std::int64_t seq, ComputerProgressPhase phase,
                                                    std::optional<std::string> observationRefId,
                                                    time::Instant validUntil, std::optional<ComputerStepKind> label,
                                                    ComputerGeometryWire geometry);

    // Whether this report replaces the one a receiver holds: a newer host generation, else a greater seq.
    bool supersedes(const std::optional<ComputerProgressWire>& previous) const;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerProgressWire;
        return table(field<&W::taskId>("taskId", ComputerWireKind::identifier),
                     field<&W::runId>("runId", ComputerWireKind::identifier),
                     field<&W::operationId>("operationId", ComputerWireKind::operationIdentifier),
                     field<&W::actionId>("actionId", ComputerWireKind::actionIdentifier),
                     field<&W::hostGeneration>("hostGeneration", Int{1, json::kMaxInt}),
                     field<&W::seq>("seq", Int{0, json::kMaxInt}), field<&W::phase>("phase"),
                     field<&W::observationRefId>("observationRefId", ComputerWireKind::reference),
                     field<&W::validUntil>("validUntil"), field<&W::label>("label"),
                     field<&W::geometry>("geometry"));
    }
};
extern template struct json::Codec<ComputerProgressWire>;

}  // namespace qel
