#include "Registry.h"

namespace qelwire {

void registerComputerRequests(Registry&) {}

}  // namespace qelwire
