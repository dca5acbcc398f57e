/*
 * Registers the capture consent record and the computer approval details in the given registry,
 * the nested step under its outer type's name and a dot.
 */
#include "Computer/Approval/AutomationComputerApproval.h"
#include "Computer/Consent/CaptureConsentRecord.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerComputerPolicies(Registry& r) {
    using namespace qel;
    r.add<CaptureConsentRecord>("CaptureConsentRecord");
    r.add<AutomationComputerApprovalDetails>("AutomationComputerApprovalDetails");
    r.add<AutomationComputerApprovalDetails::Step>("AutomationComputerApprovalDetails.Step");
}

}  // namespace qel::registry
