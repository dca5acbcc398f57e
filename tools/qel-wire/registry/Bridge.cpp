/*
 * Makes the NativeEmpty record decodable under its type name.
 */
#include "Bridge/Generated/NativeEmpty.h"
#include "Registry.h"

namespace qelwire {

void registerBridge(Registry& r) {
    r.add<qel::NativeEmpty>("NativeEmpty");
}

}  // namespace qelwire
