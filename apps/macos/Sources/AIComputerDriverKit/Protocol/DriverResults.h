#pragma once
// The answers of the requests that act on one window: the accessibility snapshot, the performed
// primitive's receipt, the window capture, the prepare outcomes, and the bare acknowledgement of release
// and cancel. No cross-checks on reading: an index that is not the element's position, a parentIndex
// naming nothing, text that is not base64 and zero sizes all read as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Coding/DriverCoding.h"
#include "Protocol/DriverPrimitives.h"
#include "Protocol/DriverRequests.h"
#include "Protocol/DriverRoutes.h"

namespace qel {

// One element of a window's accessibility tree. Equal only when all thirteen fields are.
struct DriverElement {
    std::int64_t index = 0;                   // position in the snapshot's list, depth-first from 0
    std::optional<std::int64_t> parentIndex;  // nearest listed ancestor
    std::string role;                         // "AXTextField"
    std::optional<std::string> subrole;
    std::optional<std::string> identifier;
    std::optional<std::string> label;  // the title, else the description
    std::optional<std::string> value;  // as text; absent when empty or unreadable
    bool valueTruncated = false;       // the writer kept the first 1000 characters of a longer value
    std::optional<bool> enabled;
    std::optional<bool> focused;
    std::optional<DriverRect> frame;              // absent when unknown
    std::vector<std::string> actions;             // without the leading "AX"
    std::vector<std::string> settableAttributes;  // among those the writer asks about

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverElement::index>("index"), member<&DriverElement::parentIndex>("parentIndex"),
                     member<&DriverElement::role>("role"), member<&DriverElement::subrole>("subrole"),
                     member<&DriverElement::identifier>("identifier"), member<&DriverElement::label>("label"),
                     member<&DriverElement::value>("value"), member<&DriverElement::valueTruncated>("valueTruncated"),
                     member<&DriverElement::enabled>("enabled"), member<&DriverElement::focused>("focused"),
                     member<&DriverElement::frame>("frame"), member<&DriverElement::actions>("actions"),
                     member<&DriverElement::settableAttributes>("settableAttributes"));
    }
};

// Only the latest snapshotId of a window ("w82s3": window 82, third snapshot) names usable elements.
struct DriverSnapshotResult {
    std::string snapshotId;
    DriverTarget target;
    std::optional<std::string> windowTitle;
    std::vector<DriverElement> elements;
    bool truncated = false;                     // the walk reached the element limit
    std::optional<std::string> degradedReason;  // "truncated" or "axTreeEmpty"

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverSnapshotResult::snapshotId>("snapshotId"),
                     member<&DriverSnapshotResult::target>("target"),
                     member<&DriverSnapshotResult::windowTitle>("windowTitle"),
                     member<&DriverSnapshotResult::elements>("elements"),
                     member<&DriverSnapshotResult::truncated>("truncated"),
                     member<&DriverSnapshotResult::degradedReason>("degradedReason"));
    }
};

struct DriverPerformResult {
    DriverReceipt receipt;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverPerformResult::receipt>("receipt"));
    }
};

struct DriverCaptureResult {
    std::string jpegBase64;  // standard base64, no line breaks
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double scaleFactor = 0;  // image pixels per window point, after any downscaling

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverCaptureResult::jpegBase64>("jpegBase64"),
                     member<&DriverCaptureResult::pixelWidth>("pixelWidth"),
                     member<&DriverCaptureResult::pixelHeight>("pixelHeight"),
                     member<&DriverCaptureResult::scaleFactor>("scaleFactor"));
    }
};

enum class DriverWebAccessibilityOutcome { webArea, noWebArea, refused };
enum class DriverKeepAliveOutcome { pinned, covered, failed, unavailable };

}  // namespace qel

template <>
struct qel::RawValues<qel::DriverWebAccessibilityOutcome> {
    using enum qel::DriverWebAccessibilityOutcome;
    static constexpr std::string_view name = "DriverWebAccessibilityOutcome";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverWebAccessibilityOutcome>>({
        {webArea, "webArea"},
        {noWebArea, "noWebArea"},
        {refused, "refused"},
    });
};

template <>
struct qel::RawValues<qel::DriverKeepAliveOutcome> {
    using enum qel::DriverKeepAliveOutcome;
    static constexpr std::string_view name = "DriverKeepAliveOutcome";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverKeepAliveOutcome>>({
        {pinned, "pinned"},
        {covered, "covered"},
        {failed, "failed"},
        {unavailable, "unavailable"},
    });
};

namespace qel {

// Each outcome is present exactly when the request asked for its step; asking for neither gives {}.
struct DriverPrepareResult {
    std::optional<DriverWebAccessibilityOutcome> webAccessibility;
    std::optional<DriverKeepAliveOutcome> occlusionKeepAlive;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverPrepareResult::webAccessibility>("webAccessibility"),
                     member<&DriverPrepareResult::occlusionKeepAlive>("occlusionKeepAlive"));
    }
};

// The driver always writes ok true.
struct DriverAck {
    bool ok = true;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverAck::ok>("ok"));
    }
};

}  // namespace qel
