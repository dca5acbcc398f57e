/*
 * Enters NativeEmpty in the caller's registry under that same name.
 */
#include "Bridge/Wire/NativeEmpty.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerBridge(Registry& r) {
    r.add<qel::NativeEmpty>("NativeEmpty");
}

}  // namespace qel::registry
