#pragma once
// The driver's failures in the computer wire's terms. Perform requests send input, so their refusals
// carry a refusal reason and keep the driver's mayHaveDispatched; requests that only read never
// dispatched anything. `degrades` says whether the host may go on to the next rung of a ladder.
// All total: every refusal code has a mapping.

#include <chrono>
#include <optional>
#include <string>

#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/HostRequestPolicy.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Protocol/DriverFailure.h"

namespace qel {

namespace NativeDriverFailureMap {

struct Mapped {
    ComputerErrorCode code = ComputerErrorCode::engineFailed;
    std::optional<ComputerRefusalReason> reason;
    bool mayHaveDispatched = false;
    friend bool operator==(const Mapped&, const Mapped&) = default;
};

Mapped perform(const DriverFailure& failure);
Mapped read(const DriverFailure& failure);
// Nothing reached the target and the refusal is one another route may not meet.
bool degrades(const DriverFailure& failure);
// The driver's answer for a target busy with an earlier, abandoned accessibility call.
bool isBusy(const DriverFailure& failure);

}  // namespace NativeDriverFailureMap

namespace NativeTypingGuard {

using MonotonicInstant = HostRequestPolicy::MonotonicInstant;
using Duration = std::chrono::nanoseconds;

inline constexpr Duration quiet = std::chrono::milliseconds(300);
inline constexpr Duration longestWait = std::chrono::seconds(2);  // applied by the caller

// How much longer to wait before the person's input has been quiet for `quiet`; nothing when no input
// was seen or it is quiet already.
std::optional<Duration> wait(std::optional<MonotonicInstant> lastInput, MonotonicInstant now);
// Why nothing (committed false) or nothing more (committed true) of a step was sent.
std::string message(bool committed);

}  // namespace NativeTypingGuard

}  // namespace qel
