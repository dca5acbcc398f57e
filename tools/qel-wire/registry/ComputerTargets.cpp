/*
 * Registers the access target and screen sharing records. The strings are lookup keys, so renaming
 * one breaks callers that use the old name.
 */
#include "Registry.h"

#include "Computer/Wire/AccessTargets.h"
#include "Computer/Wire/ScreenSharing.h"

namespace qelwire {

void registerComputerTargets(Registry& r) {
    using namespace qel;
    r.add<ComputerAccessTargetWire>("ComputerAccessTargetWire");
    r.add<ScreenCursorWire>("ScreenCursorWire");
    r.add<ScreenShareOperationWire>("ScreenShareOperationWire");
    r.add<ScreenContextOperationWire>("ScreenContextOperationWire");
}

}  // namespace qelwire
