#pragma once
// When a step may be delivered in the foreground (the target brought to the front, input events posted
// to it, the person's front application put back afterwards) and which deliveries a step admits.
// Pure decisions; the host performs them.

#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/ExecutionEnvelope.h"
#include "Computer/Wire/HostRequestPolicy.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Computer/Wire/Steps.h"
#include "Protocol/DriverHandshake.h"
#include "platform/time/Monotonic.h"

namespace qel::ForegroundPolicy {

using MonotonicInstant = time::MonotonicInstant;
using Duration = time::MonotonicDuration;

// The step kinds that may be delivered in the foreground.
const std::set<ComputerStepKind>& kinds();
// The refusal reasons a foreground delivery may lift.
const std::set<ComputerRefusalReason>& lifted();
// The quiet period after the person's last activity before a foreground gesture.
inline constexpr std::chrono::seconds quiet{1};
// The host's bound on its wait for that quiet period.
inline constexpr std::chrono::seconds longestWait{5};

// Only an attended request that allows the foreground and carries no grant.
bool allows(const ExecutionEnvelopeWire& envelope);

// Whether a step refused for want of a background route may be retried in the foreground: nothing may
// have been dispatched, the reason must be one the foreground lifts, and the step must be a click (not a
// right click), key, type or drag that aims at elements, never at points in a captured image.
bool takes(const ComputerStepWire& step, ComputerErrorCode refused, std::optional<ComputerRefusalReason> reason,
           bool mayHaveDispatched);

// Whether events posted to a frontmost window of this toolkit carry this kind of step: every route the
// kind needs must be allowed by the with-events route policy.
bool reaches(ComputerStepKind kind, DriverToolkit toolkit);

// The time still to wait for the quiet period, or none.
std::optional<Duration> quietWait(std::optional<MonotonicInstant> lastActivity, MonotonicInstant now);

// The deliveries the step admits on this target, in order of preference: background when available,
// then foreground when it may be used, events can be posted, and the kind reaches the toolkit.
std::vector<ComputerDelivery> delivery(ComputerStepKind kind, bool background, bool foreground, bool postsEvents,
                                       DriverToolkit toolkit);

}  // namespace qel::ForegroundPolicy
