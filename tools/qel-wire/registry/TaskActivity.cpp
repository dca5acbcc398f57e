/*
 * Registers the task activity request and grant records along with types nested in them, so a part
 * can be decoded without its parent.
 */
#include "Registry.h"
#include "TaskActivity/Generated/TaskActivityGrantWire.h"
#include "TaskActivity/Generated/TaskActivityRequestWire.h"

namespace qelwire {

void registerTaskActivity(Registry& r) {
    r.add<qel::TaskActivityRequestWire>("TaskActivityRequestWire");
    r.add<qel::TaskActivityRequestWire::Confirmation>("TaskActivityRequestWire.Confirmation");
    // Each level of nesting adds a dot: Review inside Confirmation inside the request gives a key
    // of three parts.
    r.add<qel::TaskActivityRequestWire::Confirmation::Review>("TaskActivityRequestWire.Confirmation.Review");
    r.add<qel::TaskActivityRequestWire::Input>("TaskActivityRequestWire.Input");

    r.add<qel::TaskActivityGrantWire>("TaskActivityGrantWire");
    r.add<qel::TaskActivityGrantWire::File>("TaskActivityGrantWire.File");
    r.add<qel::TaskActivityGrantWire::Tool>("TaskActivityGrantWire.Tool");
    r.add<qel::TaskActivityGrantWire::ComputerAccess>("TaskActivityGrantWire.ComputerAccess");
}

}  // namespace qelwire
