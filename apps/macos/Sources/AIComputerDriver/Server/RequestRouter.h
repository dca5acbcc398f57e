#pragma once
// Between the server and the engine: which process a request belongs to (its lane), and exactly one
// response per request, every failure inside it. A request with no process (hello, cancel) and a target
// outside the driver's ranges (a pid beyond 32 bits, a window id beyond unsigned 32 bits) have no pid:
// the server answers them beside its reading, the latter with badRequest.

#include <cstdint>
#include <optional>

#include "Engine/DriverEngine.h"
#include "SkyLight/DispatchGate.h"

namespace qel::driver::RequestRouter {

std::optional<std::int32_t> targetPid(const DriverRequest& request);
// `gate`: what the new input of a perform or a prepare passes before it goes out (none outside the server).
DriverResponseFrame respond(const DriverRequestFrame& frame, DriverEngine& engine, DispatchGate* gate = nullptr);

}  // namespace qel::driver::RequestRouter
