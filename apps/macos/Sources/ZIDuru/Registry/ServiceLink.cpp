/*
 * Registers the capability types and the route manifest with its nested route, each under its type
 * name as text.
 */
#include "Registry/Registry.h"
#include "Relay/RouteManifest.h"
#include "Stream/CapabilityRequest.h"

namespace qel::registry {

void registerServiceLink(Registry& r) {
    r.add<DesktopCapability>("DesktopCapability");
    r.add<CapabilityRequest>("CapabilityRequest");
    r.add<RouteManifest>("RouteManifest");
    r.add<RouteManifest::Route>("RouteManifest.Route");
}

}  // namespace qel::registry
