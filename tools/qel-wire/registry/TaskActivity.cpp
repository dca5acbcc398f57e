#include "Registry.h"

namespace qelwire {

void registerTaskActivity(Registry&) {}

}  // namespace qelwire
