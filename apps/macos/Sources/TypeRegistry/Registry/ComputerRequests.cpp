/*
 * Adds the types that computer requests are built from to the registry: steps, actions, locators,
 * conditions, surface references, errors and captures. Small value types get entries of their own
 * beside the records, so a tool can check a single value as a whole document. For each type,
 * add<T> settles at compile time whether the entry can list member names and kinds; a type without
 * a member table leaves both pointers null, and callers have to test for that.
 */
#include "Computer/Wire/Actions.h"
#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/Conditions.h"
#include "Computer/Wire/KeyNames.h"
#include "Computer/Wire/Locators.h"
#include "Computer/Wire/MenuItems.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Computer/Wire/Steps.h"
#include "Computer/Wire/SurfaceRefs.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerComputerRequests(Registry& r) {
    using namespace qel;
    r.add<ComputerErrorCode>("ComputerErrorCode");
    r.add<ComputerErrorWire>("ComputerErrorWire");
    r.add<ComputerGrantRefWire>("ComputerGrantRefWire");
    r.add<ComputerStepKind>("ComputerStepKind");
    r.add<ComputerEffect>("ComputerEffect");
    r.add<ComputerCancelReason>("ComputerCancelReason");
    r.add<ComputerTargetKind>("ComputerTargetKind");
    r.add<ComputerDelivery>("ComputerDelivery");
    r.add<ComputerEngineID>("ComputerEngineID");

    r.add<ComputerRefusalReason>("ComputerRefusalReason");
    r.add<ComputerDisturbanceWire>("ComputerDisturbanceWire");
    // SurfaceRefWire below has a Kind too. The outer name in the key keeps the two apart, as a
    // second plain "Kind" would make add throw while the registry is being built.
    r.add<ComputerDisturbanceWire::Kind>("ComputerDisturbanceWire.Kind");
    r.add<ComputerDisturbanceWire::Attribution>("ComputerDisturbanceWire.Attribution");

    r.add<ComputerRectWire>("ComputerRectWire");
    r.add<ComputerCaptureWire>("ComputerCaptureWire");
    r.add<ComputerTextBoxWire>("ComputerTextBoxWire");
    r.add<ComputerImageMime>("ComputerImageMime");
    r.add<ComputerObservationProblem>("ComputerObservationProblem");

    r.add<ComputerKeyName>("ComputerKeyName");
    r.add<ComputerModifier>("ComputerModifier");
    r.add<ComputerLocatorWire>("ComputerLocatorWire");
    r.add<ComputerLocatorWire::Semantic>("ComputerLocatorWire.Semantic");
    r.add<ComputerImagePointWire>("ComputerImagePointWire");
    r.add<ComputerPointLocatorWire>("ComputerPointLocatorWire");
    r.add<ComputerConditionWire>("ComputerConditionWire");
    r.add<ComputerStepWire>("ComputerStepWire");
    // The names for PressEffect, ScrollDirection and ClickButton select the nested types directly,
    // without a surrounding step.
    r.add<ComputerStepWire::PressEffect>("ComputerStepWire.PressEffect");
    r.add<ComputerStepWire::ScrollDirection>("ComputerStepWire.ScrollDirection");
    r.add<ComputerStepWire::ClickButton>("ComputerStepWire.ClickButton");
    r.add<ComputerActionWire>("ComputerActionWire");
    r.add<ComputerMenuItemWire>("ComputerMenuItemWire");
    r.add<SurfaceRefWire>("SurfaceRefWire");
    r.add<SurfaceRefWire::Kind>("SurfaceRefWire.Kind");
    r.add<SurfaceRefWire::Basis>("SurfaceRefWire.Basis");
}

}  // namespace qel::registry
