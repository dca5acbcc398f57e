/*
 * Builds capability records whose texts and lists already fit the limits in the header's member
 * tables. Input that is too long or repetitive is trimmed, and a profile is given up only when a
 * required part ends up empty. A target capability has no such failure, because its lists may all
 * be empty.
 */
#include "Computer/Wire/CapabilityProfiles.h"

#include <algorithm>

#include "Computer/Wire/WireClip.h"

namespace qel {

std::optional<CapabilityProfileWire> CapabilityProfileWire::make(
    ComputerEngineID engine, std::string_view engineVersion, std::string_view os, Arch arch,
    std::vector<ComputerTargetKind> targetKinds, std::vector<ComputerStepKind> actions,
    std::vector<ComputerEffect> effects, std::vector<ComputerDelivery> delivery, bool affectsSystemInput,
    Qualification qualification, std::string_view evidence) {
    CapabilityProfileWire p;
    p.engine = engine;
    p.engineVersion = wireClipped(engineVersion, maxText);
    p.os = wireClipped(os, maxText);
    p.arch = arch;
    // Repeats go before the cut: browser, browser, native gives browser, native. The limits here
    // must match the Items maxima in members().
    p.targetKinds = distinctPrefix(std::move(targetKinds), 2);
    p.actions = distinctPrefix(std::move(actions), 16);
    p.effects = distinctPrefix(std::move(effects), 8);
    p.delivery = distinctPrefix(std::move(delivery), 2);
    p.affectsSystemInput = affectsSystemInput;
    p.qualification = qualification;
    p.evidence = wireClipped(evidence, maxEvidence);
    // Tests the trimmed values; actions, effects and evidence may be empty, as their minimum is 0.
    if (p.engineVersion.empty() || p.os.empty() || p.targetKinds.empty() || p.delivery.empty()) return std::nullopt;
    return p;
}

TargetCapabilityWire::TargetCapabilityWire(ComputerStepKind action, std::vector<Locate> locate,
                                           std::vector<ComputerDelivery> delivery, bool verified,
                                           std::optional<std::vector<Route>> routes)
    : action(action),
      locate(distinctPrefix(std::move(locate), 3)),
      delivery(distinctPrefix(std::move(delivery), 2)),
      verified(verified) {
    // An engaged but empty list stays engaged.
    if (routes) {
        this->routes = distinctPrefix(std::move(*routes), ComputerWireLimits::maxCapabilityRoutes);
    }
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<CapabilityProfileWire>;
template struct json::Codec<TargetCapabilityWire>;

}  // namespace qel
