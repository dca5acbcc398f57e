/*
 * Registers the capture consent and automation approval records. The nested Step has its own
 * dotted entry, so it can be decoded without its parent.
 */
#include "Computer/Approval/AutomationComputerApproval.h"
#include "Computer/Consent/CaptureConsentRecord.h"
#include "Registry.h"

namespace qelwire {

void registerComputerPolicies(Registry& r) {
    using namespace qel;
    r.add<CaptureConsentRecord>("CaptureConsentRecord");
    r.add<AutomationComputerApprovalDetails>("AutomationComputerApprovalDetails");
    r.add<AutomationComputerApprovalDetails::Step>("AutomationComputerApprovalDetails.Step");
}

}  // namespace qelwire
