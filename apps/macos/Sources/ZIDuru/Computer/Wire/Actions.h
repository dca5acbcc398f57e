#pragma once
// One action as it arrives inside an act operation: steps planned on one observation of a target,
// optionally followed by a postcondition. Only ever read; it is written for the conformance tool.

#include <optional>
#include <string>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/Conditions.h"
#include "Computer/Wire/Steps.h"

namespace qel {

struct ComputerActionWire {
    std::string actionId;
    std::string targetRefId;
    std::string observationRefId;
    std::vector<ComputerStepWire> steps;
    std::optional<ComputerConditionWire> postcondition;
    std::optional<std::string> recipeStepId;
    std::optional<std::string> surfaceRefId;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerActionWire;
        return table(field<&W::actionId>("actionId", ComputerWireKind::actionIdentifier),
                     field<&W::targetRefId>("targetRefId", ComputerWireKind::reference),
                     field<&W::observationRefId>("observationRefId", ComputerWireKind::reference),
                     field<&W::steps>("steps", Items{1, ComputerWireLimits::maxSteps}),
                     field<&W::postcondition>("postcondition"),
                     field<&W::recipeStepId>("recipeStepId", ComputerWireKind::recipeStepIdentifier),
                     field<&W::surfaceRefId>("surfaceRefId", ComputerWireKind::reference));
    }
};
extern template struct json::Codec<ComputerActionWire>;

}  // namespace qel
