#include "Computer/Approval/AutomationComputerApproval.h"
#include "Computer/Consent/CaptureConsentRecord.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerComputerPolicies(Registry& r) {
    r.add<CaptureConsentRecord>("CaptureConsentRecord");
    // Read from the agent service's shape, written flat for inspection: no round trip.
    r.add("AutomationComputerApprovalDetails", Decoder(json::decodeOutcome<AutomationComputerApprovalDetails>));
    r.add<AutomationComputerApprovalDetails::Step>("AutomationComputerApprovalDetails.Step");
}

}  // namespace qel::registry
