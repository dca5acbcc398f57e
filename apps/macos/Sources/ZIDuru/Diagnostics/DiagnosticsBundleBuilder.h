#pragma once
// A diagnostics bundle: a bounded, privacy-scrubbed set of files the user can preview and save as a
// zip archive. Both operations check the sources, then run one assembly, so an archive holds exactly
// what a preview of the same inputs listed. Problems with single files never fail an export: they are
// statuses in the manifest. The scrub budget is measured on the calling thread's processor clock (or
// the clock in `context`), so a build runs start to end on one thread.
//
// Archive layout: qel-diagnostics-<stamp>/ holding manifest.json and every included file at its path.
// It is built in <temporaryParent>/qel-diagnostics-staging-<UUID>/ (0700), which is removed whatever
// happens; an archive already at the destination is replaced only by the complete new one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Diagnostics/CrashSummaryRecords.h"
#include "Diagnostics/DiagnosticsBundleRecords.h"
#include "Diagnostics/DiagnosticsEnvironmentRecord.h"
#include "Diagnostics/DiagnosticsLogTailReader.h"
#include "Diagnostics/DiagnosticsManifest.h"
#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "platform/time/Time.h"

namespace qel {

class ShellDecisionRings;

struct DiagnosticsBundleBuilder {
    static constexpr std::int64_t maxStagingBytes = 8388608;
    static constexpr std::int64_t maxManifestReserveBytes = 65536;
    static constexpr std::int64_t maxServiceSnapshotBytes = 614400;
    static constexpr std::int64_t shellTailPerFileBytes = DiagnosticsLogTailReader::shellTailPerFileBytes;
    static constexpr std::int64_t servicePrimaryTailBytes = DiagnosticsLogTailReader::servicePrimaryTailBytes;
    static constexpr std::int64_t serviceRotatedTailBytes = DiagnosticsLogTailReader::serviceRotatedTailBytes;
    static constexpr std::int64_t maxCombinedLogTailBytes = DiagnosticsLogTailReader::maxCombinedLogTailBytes;
    static constexpr std::int64_t computerDriverTailBytes = DiagnosticsLogTailReader::computerDriverTailBytes;
    static constexpr std::int64_t browserWorkerTailBytes = DiagnosticsLogTailReader::browserWorkerTailBytes;
    static constexpr std::int64_t maxPreviewTotalBytes = 131072;
    static constexpr std::int64_t maxPreviewFileBytes = 16384;
    static constexpr std::int64_t streamChunkBytes = DiagnosticsLogTailReader::streamChunkBytes;

    struct Inputs {
        DiagnosticsTriggerSurface triggerSurface = DiagnosticsTriggerSurface::settings;
        bool isDevelopment = false;
        bool includeCrashSummaries = false;
        time::Instant generatedAt;
        std::optional<std::string> doctorReportJSON;
        std::optional<DiagnosticsEnvironmentRecord> environmentRecord;
        std::optional<std::string> serviceSnapshotJSON;
        std::vector<std::string> serviceLogRingLines;
        std::optional<std::string> runPrepRingJSON;
        std::optional<std::string> rendererBreadcrumbsJSON;
        std::shared_ptr<ShellDecisionRings> decisionRings;
        std::vector<std::string> heldArbiterClaims;
        std::optional<std::filesystem::path> shellLogFileURL;
        std::optional<std::filesystem::path> serviceLogDirectoryURL;
        std::optional<std::filesystem::path> dataDirectoryURL;
        std::optional<std::filesystem::path> crashReportsDirectoryURL;
        std::vector<ServiceProcessExitRecord> recentServiceExits;
        std::vector<std::filesystem::path> rejectedSourceURLs;
        std::shared_ptr<const DiagnosticsScrubber::EnvironmentAnchors> anchors;  // none: this process's anchors
        std::chrono::nanoseconds perFileBudget{0};
        // The processor clock and cancellation flag every scrub reads.
        DiagnosticsScrubber::ScrubContext context;
    };

    struct CandidateFile {
        std::string path;
        DiagnosticsScrubber::ScrubKind kind = DiagnosticsScrubber::ScrubKind::json;
        bool isPrimaryPriority = false;
        std::optional<std::string> rawBytes;
        std::optional<DiagnosticsScrubber::ScrubbedFileOutcome> precomputedOutcome;
        BundleFileStatus unavailableStatus = BundleFileStatus::omittedUnavailable;
    };

    struct AssembledBundle {
        DiagnosticsBundleManifest manifest;
        std::string manifestBytes;
        std::map<std::string, std::string> payloadByPath;
    };

    // Throws ScrubberAbort(scrubberException) for a hard-excluded rejected source.
    DiagnosticsPreviewResult preview(const Inputs& inputs) const;
    // Throws ScrubberAbort, std::system_error or std::filesystem::filesystem_error (see the file header).
    DiagnosticsArchiveResult buildZipArchive(const Inputs& inputs, const std::filesystem::path& destinationZipURL,
                                             const std::filesystem::path& temporaryParent,
                                             const DiagnosticsArchiver& archiver = DiagnosticsArchiver::standard()) const;

    // qel-diagnostics-YYYYMMDDTHHMMSSZ.zip in UTC.
    static std::string suggestedArchiveName(time::Instant at);
    // DiagnosticsLogTailReader::readTailSlice, which every log read of a bundle goes through.
    static std::optional<std::string> readTailSlice(const std::filesystem::path& file, std::int64_t maxBytes,
                                                    const std::optional<std::filesystem::path>& dataDirectoryURL) {
        return DiagnosticsLogTailReader::readTailSlice(file, maxBytes, dataDirectoryURL);
    }
    static void assertAllowedSource(const std::filesystem::path& url,
                                    const std::optional<std::filesystem::path>& dataDirectoryURL);
    static void validateNoExcludedSources(const std::vector<std::filesystem::path>& urls,
                                          const std::optional<std::filesystem::path>& dataDirectoryURL);

    struct Excerpt {
        std::optional<std::string> excerpt;
        bool truncated = false;
    };
    static Excerpt makeExcerpt(std::string_view bytes, std::int64_t& remainingBudget);

    // The assembly both operations share (exposed for tests).
    AssembledBundle assembleScrubbedEntries(const Inputs& inputs) const;
    AssembledBundle evaluateCandidates(const std::vector<CandidateFile>& candidates, const Inputs& inputs,
                                  const std::string& isoGenerated) const;
};

}  // namespace qel
