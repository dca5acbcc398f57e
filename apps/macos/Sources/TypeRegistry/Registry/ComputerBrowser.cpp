/*
 * Makes BrowserWorkerReply reachable by name in the registry that types() builds.
 */
#include "Computer/Browser/BrowserWorkerReply.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerComputerBrowser(Registry& r) { r.add<BrowserWorkerReply>("BrowserWorkerReply"); }

}  // namespace qel::registry
