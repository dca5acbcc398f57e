#pragma once
// An automation that carries a computer-use recipe is approved by the person before it runs unattended.
// The agent service sends the approval details as JSON; they are read with fixed bounds, and the native
// dialog's title, message and detail are built from the shell's localized texts.
//
// JSON shape: {"automationId", "revision", "name", "approvalHash", "bindings": [TargetBindingWire],
// "policy": {"maxSubmits", "recipe": {"steps": [{"kind", "effect", "stepId", "label"}]}}, "trial": null
// or {"result"}}. Members are read in that order; members not named here are ignored. A recipe has
// only navigate, fill, setValue, scroll, wait and press steps; only a press step reads its "effect".
//
// The details are never sent anywhere; written out (for inspection) they are their fields in order.

#include <cstdint>
#include <string>
#include <vector>

#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/Steps.h"
#include "Computer/Wire/TargetBindings.h"
#include "Localization/ShellText.h"
#include "platform/json/Record.h"

namespace qel {

struct AutomationComputerApprovalDetails {
    struct Step {
        std::string stepId;
        std::string label;
        ComputerStepKind kind = ComputerStepKind::navigate;
        ComputerEffect effect = ComputerEffect::navigate;

        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Step::stepId>("stepId"), field<&Step::label>("label"), field<&Step::kind>("kind"),
                         field<&Step::effect>("effect"));
        }
        // Read from a recipe step: the kind first (it decides the effect), then stepId and label.
        static Step decodeJson(json::Value v, const json::Path& path);
    };

    std::string automationId;
    std::int64_t revision = 1;
    std::string name;
    std::int64_t maxSubmits = 1;
    std::vector<Step> steps;
    std::vector<TargetBindingWire> bindings;
    std::string approvalHash;
    bool hasPassedTrial = false;

    static constexpr auto members() {
        using namespace json::decl;
        using D = AutomationComputerApprovalDetails;
        return table(field<&D::automationId>("automationId"), field<&D::revision>("revision"),
                     field<&D::name>("name"), field<&D::maxSubmits>("maxSubmits"), field<&D::steps>("steps"),
                     field<&D::bindings>("bindings"), field<&D::approvalHash>("approvalHash"),
                     field<&D::hasPassedTrial>("hasPassedTrial"));
    }
    // Read from the JSON shape above; throws the first decoding error met.
    static AutomationComputerApprovalDetails decodeJson(json::Value v, const json::Path& path);
};

struct AutomationComputerApprovalDialog {
    std::string title;
    std::string message;
    std::string detail;  // lines joined by "\n"

    AutomationComputerApprovalDialog(const AutomationComputerApprovalDetails& details,
                                     const localization::ShellText& text);
};

}  // namespace qel
