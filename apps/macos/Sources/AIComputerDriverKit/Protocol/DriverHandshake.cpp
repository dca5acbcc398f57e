/*
 * Builds a probe result, capping its route list.
 */
#include "Protocol/DriverHandshake.h"

namespace qel {

DriverProbeResult::DriverProbeResult(DriverToolkit toolkit, DriverWindowPlacement placement, bool webAccessibility,
                                     std::vector<DriverRoute> routes)
    : toolkit(toolkit), placement(placement), webAccessibility(webAccessibility), routes(std::move(routes)) {
    // The parameter was moved from, so this-> is needed to measure the stored list; 8 routes
    // become 6.
    if (this->routes.size() > maxRoutes) this->routes.resize(maxRoutes);
}

}  // namespace qel
