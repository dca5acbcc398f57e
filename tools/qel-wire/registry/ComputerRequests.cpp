/*
 * Registers the error, step, refusal, disturbance and capture types under their names in qel. Each
 * name must be new to the registry it is added to, since Registry::add throws on a repeat.
 */
#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Registry.h"

namespace qelwire {

void registerComputerRequests(Registry& r) {
    using namespace qel;
    r.add<ComputerErrorCode>("ComputerErrorCode");
    r.add<ComputerErrorWire>("ComputerErrorWire");
    r.add<ComputerGrantRefWire>("ComputerGrantRefWire");
    r.add<ComputerStepKind>("ComputerStepKind");
    r.add<ComputerEffect>("ComputerEffect");
    r.add<ComputerCancelReason>("ComputerCancelReason");
    r.add<ComputerTargetKind>("ComputerTargetKind");
    r.add<ComputerDelivery>("ComputerDelivery");
    r.add<ComputerEngineID>("ComputerEngineID");

    r.add<ComputerRefusalReason>("ComputerRefusalReason");
    r.add<ComputerDisturbanceWire>("ComputerDisturbanceWire");
    // A dot replaces the C++ scope operator in the key. Lookup is by exact text, so
    // "ComputerDisturbanceWire.Kind" is found and "ComputerDisturbanceWire::Kind" is not.
    r.add<ComputerDisturbanceWire::Kind>("ComputerDisturbanceWire.Kind");
    r.add<ComputerDisturbanceWire::Attribution>("ComputerDisturbanceWire.Attribution");

    r.add<ComputerRectWire>("ComputerRectWire");
    r.add<ComputerCaptureWire>("ComputerCaptureWire");
    r.add<ComputerTextBoxWire>("ComputerTextBoxWire");
    r.add<ComputerImageMime>("ComputerImageMime");
    r.add<ComputerObservationProblem>("ComputerObservationProblem");
}

}  // namespace qelwire
