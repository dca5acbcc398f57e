#include "Registry.h"

namespace qelwire {

void registerComputerHost(Registry&) {}

}  // namespace qelwire
