#pragma once
// Gathers the ends of the logs a diagnostics bundle carries and puts bundle files on disk. Collectors
// answer nothing when there was nothing to read (missing, unreadable, excluded or empty files simply
// contribute nothing) and never fail; every file read passes the hard-exclusion test first. Joined
// tails are capped from the end and moved forward to a line start.
//
// The archive is packed by the helper program qel-diagnostics-zip (zip with deflate, the source folder
// as the one top folder), started with posix_spawn and given 2 seconds; a program still running then is
// killed and reaped.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The program that packs a staging folder: `program`, then `leadingArguments`, then the source folder
// and the archive path.
struct DiagnosticsArchiver {
    std::string program;
    std::vector<std::string> leadingArguments;
    std::chrono::milliseconds timeLimit{2000};

    // qel-diagnostics-zip beside the running program, else found on PATH.
    static DiagnosticsArchiver standard();
};

namespace DiagnosticsLogTailReader {

// The byte budgets of the tails (the bundle builder names them as its own).
inline constexpr std::int64_t shellTailPerFileBytes = 524288;
inline constexpr std::int64_t servicePrimaryTailBytes = 524288;
inline constexpr std::int64_t serviceRotatedTailBytes = 262144;
inline constexpr std::int64_t maxCombinedLogTailBytes = 1048576;
inline constexpr std::int64_t computerDriverTailBytes = 262144;
inline constexpr std::int64_t browserWorkerTailBytes = 262144;
inline constexpr std::int64_t browserWorkersCombinedCapBytes = 524288;
// Files are written in chunks of this size.
inline constexpr std::int64_t streamChunkBytes = 65536;

// The last `maxBytes` of a file, starting at a line boundary when the file is longer; none when the
// budget is not positive, the source is hard-excluded or unreadable; empty for an empty file.
std::optional<std::string> readTailSlice(const std::filesystem::path& file, std::int64_t maxBytes,
                                         const std::optional<std::filesystem::path>& dataDirectoryURL);

std::optional<std::string> collectShellTail(const std::optional<std::filesystem::path>& shellLogURL,
                                            const std::optional<std::filesystem::path>& dataDirectoryURL);
std::optional<std::string> collectServiceTail(const std::optional<std::filesystem::path>& logDir,
                                              const std::vector<std::string>& ringLines,
                                              const std::optional<std::string>& snapshotJSON,
                                              const std::optional<std::filesystem::path>& dataDirectoryURL);
std::optional<std::string> collectComputerDriverTail(const std::optional<std::filesystem::path>& dataDir);
std::optional<std::string> collectBrowserWorkersTail(const std::optional<std::filesystem::path>& dataDir);

// The parts joined (one line feed added between a part without one and the next), then at most
// `maxBytes` from the end, moved past the first line feed among its first 4096 bytes.
std::string joinAndCapTail(const std::vector<std::string>& parts, std::int64_t maxBytes);
// The service's log lines held in its snapshot ("boundedLogRing"."lines"); empty for any other shape.
std::vector<std::string> extractBoundedLogRingLines(const std::optional<std::string>& snapshotJSON);
// One member (an object or array) of a JSON object, re-encoded compact with sorted keys and "/" as "\/".
std::optional<std::string> extractSubobjectJSON(const std::optional<std::string>& json, std::string_view key);

// Writes the file (0600, parents 0700, truncating) in 64 KiB chunks. Throws std::system_error when the
// folder cannot be made, ScrubberAbort(scrubberException) when the file cannot be opened or written.
void writeChunked64KiB(std::string_view data, const std::filesystem::path& file);

// Packs `sourceDirectory` into `outputZip`. Throws std::system_error when the program cannot be started,
// ScrubberAbort(cpuBudgetExceeded) after the time limit (the program is killed and reaped),
// ScrubberAbort(scrubberException) for any exit other than status 0.
void runArchiver(const std::filesystem::path& sourceDirectory, const std::filesystem::path& outputZip,
                 const DiagnosticsArchiver& archiver = DiagnosticsArchiver::standard());

}  // namespace DiagnosticsLogTailReader

}  // namespace qel
