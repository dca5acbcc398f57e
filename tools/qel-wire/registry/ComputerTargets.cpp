#include "Registry.h"

namespace qelwire {

void registerComputerTargets(Registry&) {}

}  // namespace qelwire
