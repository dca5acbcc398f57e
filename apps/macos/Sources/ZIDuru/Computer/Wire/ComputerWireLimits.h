#pragma once
// The published bounds of the computer wire. Decoders use these values at their call sites and builders
// clip to the same values, so a built record always reads back.

#include <cstdint>

namespace qel::ComputerWireLimits {

inline constexpr std::int64_t maxSteps = 12;
inline constexpr std::int64_t maxTextLength = 20000;
inline constexpr std::int64_t maxWaitMs = 30000;
inline constexpr std::int64_t maxUrlLength = 2048;
inline constexpr std::int64_t maxRunBindings = 8;
inline constexpr std::int64_t maxElements = 300;
inline constexpr std::int64_t maxEvidence = 20;
inline constexpr std::int64_t maxStatusIds = 100;
inline constexpr std::int64_t maxProfiles = 4;
// The Base64 length of 8 MiB.
inline constexpr std::int64_t maxScreenshotBase64 = 11184812;
inline constexpr std::int64_t maxErrorMessage = 2000;
inline constexpr std::int64_t protocolVersion = 10;
inline constexpr std::int64_t maxSurfaces = 16;
inline constexpr std::int64_t maxTextBoxes = 200;
inline constexpr std::int64_t maxTargetCapabilities = 16;
inline constexpr std::int64_t maxMenuPath = 8;
inline constexpr std::int64_t maxUploadFiles = 5;
inline constexpr std::int64_t maxDownloads = 5;
// No record applies it; the computer host does.
inline constexpr std::int64_t maxUploadBytes = 52428800;
inline constexpr std::int64_t maxDisturbances = 8;
inline constexpr std::int64_t maxCapabilityRoutes = 6;

}  // namespace qel::ComputerWireLimits
