#pragma once
// A short summary of the product's own recent crashes, for a diagnostics export the user opted into:
// the newest "Qel"/"qel-computer-driver" crash reports (JSON report format version 2, files ending
// ".ips") of the last 7 days, only a few facts each and only the stack frames in the product's own code
// images, plus the agent service's recent exits; encoded, then passed through the scrubber. Reads at
// most 10 files of at most 8 MiB each; never throws, logs or keeps state.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Diagnostics/CrashSummaryRecords.h"
#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "platform/time/Time.h"

namespace qel::IpsCrashSummarizer {

inline constexpr std::size_t maxReports = 5;
inline constexpr std::int64_t maxReportAgeSeconds = 604800;
inline constexpr std::int64_t maxInputReportBytes = 8388608;
inline constexpr std::int64_t maxOutputBytes = 262144;

// Nothing when not opted in (nothing is read); else the scrubber's outcome for the summary document.
std::optional<DiagnosticsScrubber::ScrubbedFileOutcome> summarize(
    bool optedIn, const std::optional<std::filesystem::path>& reportsDirectory,
    const std::vector<ServiceProcessExitRecord>& recentServiceExits, time::Instant now,
    const DiagnosticsScrubber::EnvironmentAnchors& anchors, const std::optional<std::filesystem::path>& dataDirectoryURL,
    const DiagnosticsScrubber::ScrubContext& context = {});

std::filesystem::path defaultReportsDirectory(const std::filesystem::path& home);

// The facts of one version-2 report, or nothing (not a report, another process, too large).
std::optional<IpsReportSummary> parseIpsV2(std::string_view data);

}  // namespace qel::IpsCrashSummarizer
