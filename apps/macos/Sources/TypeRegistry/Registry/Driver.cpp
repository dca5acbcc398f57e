/*
 * Adds the driver protocol's types to the registry, from single values such as DriverPoint up to
 * whole requests, results, frames and events. The types share no state here, and their order does
 * not matter. Each name equals its C++ type name, with no dots.
 */
#include "Registry/Registry.h"

#include "Protocol/DriverEnvelopes.h"

namespace qel::registry {

void registerDriver(Registry& r) {
    r.add<DriverFailure>("DriverFailure");
    r.add<DriverRect>("DriverRect");
    r.add<DriverHelloRequest>("DriverHelloRequest");
    r.add<DriverProbeRequest>("DriverProbeRequest");
    r.add<DriverPrepareRequest>("DriverPrepareRequest");
    r.add<DriverReleaseRequest>("DriverReleaseRequest");
    r.add<DriverSnapshotRequest>("DriverSnapshotRequest");
    r.add<DriverPerformRequest>("DriverPerformRequest");
    r.add<DriverCaptureRequest>("DriverCaptureRequest");
    r.add<DriverCancelRequest>("DriverCancelRequest");
    r.add<DriverTarget>("DriverTarget");
    r.add<DriverPoint>("DriverPoint");
    r.add<DriverTextRange>("DriverTextRange");
    r.add<DriverPrimitive>("DriverPrimitive");
    r.add<DriverKeyScopeReport>("DriverKeyScopeReport");
    r.add<DriverFrontmostCheck>("DriverFrontmostCheck");
    r.add<DriverReceipt>("DriverReceipt");
    r.add<DriverCapability>("DriverCapability");
    // DriverHello and DriverHelloRequest are different types with similar names, so a swapped type
    // argument would compile and check documents against the wrong one.
    r.add<DriverHello>("DriverHello");
    r.add<DriverWindowPlacement>("DriverWindowPlacement");
    r.add<DriverProbeResult>("DriverProbeResult");
    r.add<DriverElement>("DriverElement");
    r.add<DriverSnapshotResult>("DriverSnapshotResult");
    r.add<DriverPerformResult>("DriverPerformResult");
    r.add<DriverCaptureResult>("DriverCaptureResult");
    r.add<DriverPrepareResult>("DriverPrepareResult");
    r.add<DriverAck>("DriverAck");
    // The frame and the request have separate entries: a document is decoded as exactly the type
    // named, with no fallback from one to the other.
    r.add<DriverRequestFrame>("DriverRequestFrame");
    r.add<DriverRequest>("DriverRequest");
    r.add<DriverResponseFrame>("DriverResponseFrame");
    r.add<DriverResult>("DriverResult");
    r.add<DriverEvent>("DriverEvent");
    r.add<DriverOutgoing>("DriverOutgoing");
}

}  // namespace qel::registry
