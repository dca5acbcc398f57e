#pragma once
// Between the server and the engine: which process a request belongs to (its queue), and exactly one
// response per request, every failure inside it. A target outside the driver's ranges (a pid beyond 32
// bits, a window id beyond unsigned 32 bits) is answered badRequest on the control queue.

#include <cstdint>
#include <optional>

#include "Engine/DriverEngine.h"
#include "Events/DispatchGate.h"

namespace qel::driver::RequestRouter {

std::optional<std::int32_t> targetPid(const DriverRequest& request);
// `gate`: what a perform's input passes before it goes out (none outside the server).
DriverResponseFrame respond(const DriverRequestFrame& frame, DriverEngine& engine, DispatchGate* gate = nullptr);

}  // namespace qel::driver::RequestRouter
