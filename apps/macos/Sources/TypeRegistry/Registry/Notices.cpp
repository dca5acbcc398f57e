/*
 * Adds the automation and task notices, their response types and CapturedText to the registry.
 */
#include "Automations/AutomationNotice.h"
#include "Notifications/TaskNotice.h"
#include "Registry/Registry.h"
#include "Summon/TextCapture.h"

namespace qel::registry {

void registerNotices(Registry& r) {
    r.add<qel::AutomationNotice>("AutomationNotice");
    r.add<qel::AutomationNoticesResponse>("AutomationNoticesResponse");
    r.add<qel::TaskNotice>("TaskNotice");
    // Registered apart from TaskNotice, so a request can be checked without a notice around it.
    r.add<qel::TaskNotice::Request>("TaskNotice.Request");
    r.add<qel::TaskNoticesResponse>("TaskNoticesResponse");
    r.add<qel::CapturedText>("CapturedText");
}

}  // namespace qel::registry
