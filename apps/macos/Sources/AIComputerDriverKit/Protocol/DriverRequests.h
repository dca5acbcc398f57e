#pragma once
// The payloads of the eight requests the native engine sends the driver, and the rectangle in which
// the driver reports element frames. Nothing is range-checked: zero or negative limits and deadlines,
// repeated routes and negative sizes read as they are.

#include <cstdint>
#include <optional>
#include <vector>

#include "Coding/DriverCoding.h"
#include "Protocol/DriverPrimitives.h"
#include "Protocol/DriverRoutes.h"
#include "platform/geometry/Geometry.h"

namespace qel {

// Screen points, the space of DriverPoint. Origin and size as the platform gives them: no rounding,
// no flipping, no normalising of a negative width or height.
struct DriverRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Field for field: origin and size as stored, a negative or non-finite value included.
    static DriverRect fromRect(const geometry::Rect& rect) {
        return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    }
    geometry::Rect rect() const { return {x, y, width, height}; }

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverRect::x>("x"), member<&DriverRect::y>("y"), member<&DriverRect::width>("width"),
                     member<&DriverRect::height>("height"));
    }
};

// The driver answers every hello with its own DriverHello and does not compare versions.
struct DriverHelloRequest {
    std::int64_t clientProtocolVersion = driverProtocolVersion;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverHelloRequest::clientProtocolVersion>("clientProtocolVersion"));
    }
};

struct DriverProbeRequest {
    DriverTarget target;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverProbeRequest::target>("target"));
    }
};

// Each outcome of the answer is present exactly when its flag was true.
struct DriverPrepareRequest {
    DriverTarget target;
    bool enableWebAccessibility = false;  // make the app expose its web content's accessibility tree
    bool occlusionKeepAlive = false;      // keep the window rendering while covered

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverPrepareRequest::target>("target"),
                     member<&DriverPrepareRequest::enableWebAccessibility>("enableWebAccessibility"),
                     member<&DriverPrepareRequest::occlusionKeepAlive>("occlusionKeepAlive"));
    }
};

// Ends the occlusion keep-alive of the target's window.
struct DriverReleaseRequest {
    DriverTarget target;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverReleaseRequest::target>("target"));
    }
};

struct DriverSnapshotRequest {
    DriverTarget target;
    std::optional<std::int64_t> maxElements;  // absent: the driver's 600
    std::optional<std::int64_t> maxDepth;     // absent: the driver's 24

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverSnapshotRequest::target>("target"),
                     member<&DriverSnapshotRequest::maxElements>("maxElements"),
                     member<&DriverSnapshotRequest::maxDepth>("maxDepth"));
    }
};

struct DriverPerformRequest {
    DriverTarget target;
    DriverPrimitive primitive;
    std::vector<DriverRoute> routeAllow;  // empty permits every route; otherwise must hold the primitive's
    double deadlineMilliseconds = 0;      // bounds axAction and axMenu primitives
    bool userTypedWithinGuard = false;    // refuses the routes that open a key scope

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverPerformRequest::target>("target"),
                     member<&DriverPerformRequest::primitive>("primitive"),
                     member<&DriverPerformRequest::routeAllow>("routeAllow"),
                     member<&DriverPerformRequest::deadlineMilliseconds>("deadlineMilliseconds"),
                     member<&DriverPerformRequest::userTypedWithinGuard>("userTypedWithinGuard"));
    }
};

struct DriverCaptureRequest {
    DriverTarget target;
    std::optional<std::int64_t> maxLongEdge;  // pixels; absent: the driver's 1280; never scaled up

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverCaptureRequest::target>("target"),
                     member<&DriverCaptureRequest::maxLongEdge>("maxLongEdge"));
    }
};

// Acknowledged with ok true; the driver cancels nothing and does not read cancelId.
struct DriverCancelRequest {
    std::int64_t cancelId = 0;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverCancelRequest::cancelId>("cancelId"));
    }
};

}  // namespace qel
