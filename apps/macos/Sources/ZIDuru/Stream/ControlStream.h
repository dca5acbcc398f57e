#pragma once
// The frames the shell sends on the control stream, and the stream's timing. Every frame is compact
// JSON with the keys of every object sorted and "/" bare, handed back as text; only `result` can fail
// (a number JSON cannot hold inside the value: the writer's json::EncodingError passes through).

#include <chrono>
#include <string>
#include <vector>

#include "Stream/CapabilityRequest.h"

namespace qel::ControlStream {

inline constexpr std::chrono::seconds pingInterval{60};
inline constexpr std::chrono::seconds lease{300};

// {"epoch":0,"seq":0,"status":true,"taskActivity":true,"taskIds":[],"type":"subscribe"}
std::string subscribe();
// The capabilities in the given order, repeats kept.
std::string register_(const std::vector<DesktopCapability>& capabilities);
std::string result(const CapabilityResult& result);
// {"type":"ping"}
std::string ping();

// 0.25 s after no failure (or a negative count), doubling per failure in a row, at most 5 s. Exact.
std::chrono::milliseconds reconnectDelay(long long failures);

}  // namespace qel::ControlStream
