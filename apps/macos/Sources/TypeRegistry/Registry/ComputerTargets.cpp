/*
 * Adds the target, capability, action result, progress and screen sharing types to the registry.
 * Every call uses add<T>, so each entry has an outcome line, a round trip and a strict decode, all
 * driven by the type's own JSON code.
 */
#include "Registry/Registry.h"

#include "Computer/Wire/AccessTargets.h"
#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/CapabilityProfiles.h"
#include "Computer/Wire/Progress.h"
#include "Computer/Wire/ScreenSharing.h"
#include "Computer/Wire/TargetBindings.h"
#include "Computer/Wire/TargetRefs.h"

namespace qel::registry {

void registerComputerTargets(Registry& r) {
    using namespace qel;
    r.add<ActionResultWire>("ActionResultWire");
    r.add<ComputerEvidenceWire>("ComputerEvidenceWire");
    r.add<ComputerDownloadWire>("ComputerDownloadWire");
    r.add<HostActionRecordWire>("HostActionRecordWire");
    r.add<CapabilityProfileWire>("CapabilityProfileWire");
    r.add<TargetCapabilityWire>("TargetCapabilityWire");
    r.add<TargetRefWire>("TargetRefWire");
    // "TargetRefWire" decodes through the outer type, while the Browser and Native names go
    // straight to one nested type. A test of the outer name therefore does not replace tests of
    // these two.
    r.add<TargetRefWire::Browser>("TargetRefWire.Browser");
    r.add<TargetRefWire::Native>("TargetRefWire.Native");
    r.add<TargetBindingWire>("TargetBindingWire");
    r.add<ComputerAccessTargetWire>("ComputerAccessTargetWire");
    r.add<OpenComputerAccessWire>("OpenComputerAccessWire");
    r.add<ComputerProgressWire>("ComputerProgressWire");
    r.add<ComputerGeometryWire>("ComputerGeometryWire");
    r.add<ComputerGeometryWire::Size>("ComputerGeometryWire.Size");
    r.add<ScreenCursorWire>("ScreenCursorWire");
    r.add<ScreenShareOperationWire>("ScreenShareOperationWire");
    r.add<ScreenContextOperationWire>("ScreenContextOperationWire");
}

}  // namespace qel::registry
