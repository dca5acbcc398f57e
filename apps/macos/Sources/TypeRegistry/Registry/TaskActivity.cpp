/*
 * Enters the task activity wire types into the caller's Registry, each under its C++ name without
 * the leading qel. The groups cover the snapshot, the request, the grant and the computer
 * activity, and nothing but the Registry passed in is changed.
 */
#include "Registry/Registry.h"
#include "TaskActivity/Wire/ComputerActivityWire.h"
#include "TaskActivity/Wire/TaskActivityGrantWire.h"
#include "TaskActivity/Wire/TaskActivityRequestWire.h"
#include "TaskActivity/Wire/TaskActivitySnapshotWire.h"

namespace qel::registry {

void registerTaskActivity(Registry& r) {
    r.add<qel::TaskActivitySnapshotWire>("TaskActivitySnapshotWire");
    r.add<qel::TaskActivityRunWire>("TaskActivityRunWire");

    r.add<qel::TaskActivityRequestWire>("TaskActivityRequestWire");
    r.add<qel::TaskActivityRequestWire::Confirmation>("TaskActivityRequestWire.Confirmation");
    // Nested two levels deep, so the name carries two dots: each C++ scope below qel becomes one
    // part.
    r.add<qel::TaskActivityRequestWire::Confirmation::Review>("TaskActivityRequestWire.Confirmation.Review");
    r.add<qel::TaskActivityRequestWire::Input>("TaskActivityRequestWire.Input");

    r.add<qel::TaskActivityGrantWire>("TaskActivityGrantWire");
    r.add<qel::TaskActivityGrantWire::File>("TaskActivityGrantWire.File");
    r.add<qel::TaskActivityGrantWire::Tool>("TaskActivityGrantWire.Tool");
    r.add<qel::TaskActivityGrantWire::ComputerAccess>("TaskActivityGrantWire.ComputerAccess");

    r.add<qel::ComputerActivityWire>("ComputerActivityWire");
    // The operation, target and problem types stand beside ComputerActivityWire in qel, so they
    // have no dot; only Native and Browser are nested, inside the target.
    r.add<qel::ComputerActivityOperationWire>("ComputerActivityOperationWire");
    r.add<qel::ComputerActivityTargetWire>("ComputerActivityTargetWire");
    r.add<qel::ComputerActivityTargetWire::Native>("ComputerActivityTargetWire.Native");
    r.add<qel::ComputerActivityTargetWire::Browser>("ComputerActivityTargetWire.Browser");
    r.add<qel::ComputerActivityProblemWire>("ComputerActivityProblemWire");
}

}  // namespace qel::registry
