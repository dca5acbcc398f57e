#pragma once
// Between the server and the engine: which process a request belongs to (its queue), and exactly one
// response per request, every failure inside it. A target outside the driver's ranges (a pid beyond 32
// bits, a window id beyond unsigned 32 bits) is answered badRequest on the control queue.

#include <cstdint>
#include <optional>

#include "Engine/DriverEngine.h"

namespace qel::driver::RequestRouter {

std::optional<std::int32_t> targetPid(const DriverRequest& request);
DriverResponseFrame respond(const DriverRequestFrame& frame, DriverEngine& engine);

}  // namespace qel::driver::RequestRouter
