#include "Registry.h"

namespace qelwire {

void registerBridgeShared(Registry&) {}

}  // namespace qelwire
