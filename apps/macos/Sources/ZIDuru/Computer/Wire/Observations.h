#pragma once
// Observations: what an observe operation asks for, and the observation the host answers with. The
// builders cut what the decoders bound, so a built observation always reads back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/MenuItems.h"
#include "Computer/Wire/SurfaceRefs.h"
#include "Computer/Wire/TargetRefs.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

// What to observe. Read from the observe operation's own object (see HostOperationWire); never written.
struct ObserveOperationWire {
    // Which parts the observation shall hold. Read only, never written on the wire.
    struct Include {
        bool tree = false;
        bool screenshot = false;
        bool text = false;

        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Include::tree>("tree"), field<&Include::screenshot>("screenshot"),
                         field<&Include::text>("text"));
        }
    };
    // A region of an earlier capture (shared with the newText condition).
    using Region = ComputerCaptureRegionWire;

    TargetRefWire targetRef;
    std::optional<std::string> surfaceRefId;
    Include include;
    std::optional<Region> region;

    // Why the operation cannot be served as asked, or none; from the include flags only.
    std::optional<std::string> refusal() const;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ObserveOperationWire::targetRef>("targetRef"),
                     field<&ObserveOperationWire::surfaceRefId>("surfaceRefId", ComputerWireKind::reference),
                     field<&ObserveOperationWire::include>("include"), field<&ObserveOperationWire::region>("region"));
    }
};
extern template struct json::Codec<ObserveOperationWire>;

struct ObservationRefWire {
    std::string id;
    std::string targetRefId;
    std::int64_t version = 1;
    std::string capturedAt;  // any text on reading; the builder writes a wire timestamp

    // The builder: the time as a wire timestamp, the version raised to 1 when below. Nothing when an id
    // is not a reference.
    static std::optional<ObservationRefWire> make(std::string id, std::string targetRefId, std::int64_t version,
                                                  time::Instant capturedAt);

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ObservationRefWire::id>("id", ComputerWireKind::reference),
                     field<&ObservationRefWire::targetRefId>("targetRefId", ComputerWireKind::reference),
                     field<&ObservationRefWire::version>("version", Int{1, json::kMaxInt}),
                     field<&ObservationRefWire::capturedAt>("capturedAt"));
    }
};
extern template struct json::Codec<ObservationRefWire>;

// One element of the flattened element tree.
struct ObservationElementWire {
    std::string ref;
    std::string role;
    std::optional<std::string> name;
    std::optional<std::string> value;
    bool enabled = false;
    std::optional<bool> focused;
    std::optional<ComputerRectWire> frame;  // in the pixels of the observation's capture

    static constexpr std::int64_t maxRole = 64;
    static constexpr std::int64_t maxText = 200;

    // The builder: an empty role becomes "AXUnknown"; role, name and value keep their first 64, 200 and
    // 200 scalars. Nothing when `ref` is not a reference.
    static std::optional<ObservationElementWire> make(std::string ref, std::string_view role,
                                                      std::optional<std::string> name, std::optional<std::string> value,
                                                      bool enabled, std::optional<bool> focused,
                                                      std::optional<ComputerRectWire> frame);

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ObservationElementWire::ref>("ref", ComputerWireKind::reference),
                     field<&ObservationElementWire::role>("role", Text{1, maxRole}),
                     field<&ObservationElementWire::name>("name", Text{0, maxText}),
                     field<&ObservationElementWire::value>("value", Text{0, maxText}),
                     field<&ObservationElementWire::enabled>("enabled"),
                     field<&ObservationElementWire::focused>("focused"),
                     field<&ObservationElementWire::frame>("frame"));
    }
};
extern template struct json::Codec<ObservationElementWire>;

struct ObservationWire {
    struct Screenshot {
        ComputerImageMime mime = ComputerImageMime::png;
        std::string base64;

        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Screenshot::mime>("mime"),
                         field<&Screenshot::base64>("base64", Text{1, ComputerWireLimits::maxScreenshotBase64}));
        }
    };

    ObservationRefWire ref;
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::vector<ObservationElementWire> elements;
    std::optional<std::vector<ComputerMenuItemWire>> menuItems;
    std::optional<Screenshot> screenshot;
    std::vector<ComputerEffect> capabilities;
    std::optional<std::string> surfaceRefId;
    std::optional<std::vector<SurfaceRefWire>> surfaces;
    std::optional<ComputerCaptureWire> capture;
    std::optional<std::vector<ComputerTextBoxWire>> text;
    std::optional<std::vector<ComputerObservationProblem>> problems;
    std::optional<std::string> treeCapturedAt;

    static constexpr std::int64_t maxTitle = 500;
    static constexpr std::int64_t maxMenuItems = 300;
    static constexpr std::int64_t maxCapabilities = 8;
    static constexpr std::int64_t maxProblems = 6;

    // The builder. Given parts made by their own builders, the result reads back: url and title keep
    // their first 2048 and 500 scalars; elements, menu items, surfaces and text boxes their first 300,
    // 300, 16 and 200 items; repeated capabilities and problems are dropped (first occurrences kept, in
    // order) and capabilities cut to 8; element frames are dropped when there is no capture to place them
    // in; a screenshot the decoder would refuse (empty, or longer than 11184812 scalars) is left out and
    // reported as screenshotUnavailable. Nothing when `surfaceRefId` is not a reference.
    static std::optional<ObservationWire> make(
        ObservationRefWire ref, std::optional<std::string> url, std::optional<std::string> title,
        std::vector<ObservationElementWire> elements, std::optional<Screenshot> screenshot,
        std::vector<ComputerEffect> capabilities, std::optional<std::string> surfaceRefId,
        std::optional<std::vector<SurfaceRefWire>> surfaces, std::optional<ComputerCaptureWire> capture,
        std::optional<std::vector<ComputerTextBoxWire>> text,
        std::optional<std::vector<ComputerObservationProblem>> problems, std::optional<std::string> treeCapturedAt,
        std::optional<std::vector<ComputerMenuItemWire>> menuItems);

    // The same observation without its screenshot (through the builder, which leaves a built observation
    // unchanged).
    ObservationWire withoutScreenshot() const;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ObservationWire::ref>("ref"),
                     field<&ObservationWire::url>("url", Text{0, ComputerWireLimits::maxUrlLength}),
                     field<&ObservationWire::title>("title", Text{0, maxTitle}),
                     field<&ObservationWire::elements>("elements", Items{0, ComputerWireLimits::maxElements}),
                     field<&ObservationWire::menuItems>("menuItems", Items{0, maxMenuItems}),
                     field<&ObservationWire::screenshot>("screenshot"),
                     field<&ObservationWire::capabilities>("capabilities", Items{0, maxCapabilities, true}),
                     field<&ObservationWire::surfaceRefId>("surfaceRefId", ComputerWireKind::reference),
                     field<&ObservationWire::surfaces>("surfaces", Items{0, ComputerWireLimits::maxSurfaces}),
                     field<&ObservationWire::capture>("capture"),
                     field<&ObservationWire::text>("text", Items{0, ComputerWireLimits::maxTextBoxes}),
                     field<&ObservationWire::problems>("problems", Items{0, maxProblems, true}),
                     field<&ObservationWire::treeCapturedAt>("treeCapturedAt"));
    }
    // Element frames are in the capture's pixels: without a capture there is nothing to place them in.
    static void checkMembers(const ObservationWire& o, const json::Keyed& c);
};
extern template struct json::Codec<ObservationWire>;

}  // namespace qel
