/*
 * Enters one type, qel::PanelOffset, under its name without the namespace.
 */
#include "Registry/Registry.h"
#include "Windows/PanelPlacement.h"

namespace qel::registry {

void registerWindows(Registry& r) { r.add<qel::PanelOffset>("PanelOffset"); }

}  // namespace qel::registry
