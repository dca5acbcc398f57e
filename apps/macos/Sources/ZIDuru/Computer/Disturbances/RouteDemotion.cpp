/*
 * Widens a demotion from one run to every run, and tells whether it covers a given run.
 */
#include "Computer/Disturbances/RouteDemotion.h"

namespace qel {

RouteDemotion RouteDemotion::after(const std::optional<RouteDemotion>& previous, std::string runId) {
    // The earlier run id is not compared, so misbehaving in two different runs also demotes for
    // every run.
    if (previous) return everyRun();
    return run(std::move(runId));
}

bool RouteDemotion::appliesTo(std::string_view runId) const {
    if (const auto* id = std::get_if<std::string>(&value)) return *id == runId;
    return true;
}

}  // namespace qel
