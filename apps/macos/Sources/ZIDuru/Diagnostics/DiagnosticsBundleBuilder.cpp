/*
 * Gathers diagnostics from memory and log files, scrubs them, and delivers them as a preview or as
 * a zip archive. Both routes first reject excluded sources, then call the same assembly, which
 * builds a table of candidate files and evaluates it into payloads plus a manifest. The manifest
 * also lists allowed candidates that were left out, with the reason, so a missing source seldom
 * stops an export. Evaluation goes by priority because the files share one size cap. The archive
 * route stages the result in a temporary folder and moves the zip to its destination as its last
 * step.
 */
#include "Diagnostics/DiagnosticsBundleBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Diagnostics/DecisionRingExport.h"
#include "Diagnostics/DiagnosticsPathPolicy.h"
#include "Diagnostics/IpsCrashSummarizer.h"
#include "Diagnostics/MonotonicTimestampAnchor.h"
#include "platform/text/Text.h"
#include "platform/uuid/Uuid.h"

namespace qel {

namespace fs = std::filesystem;
using Scrub = DiagnosticsScrubber::ScrubbedFileOutcome;
using DiagnosticsScrubber::ScrubKind;

namespace {

// Without anchors of its own an export scrubs with this process's: never with none.
const DiagnosticsScrubber::EnvironmentAnchors& anchorsOf(const DiagnosticsBundleBuilder::Inputs& inputs) {
    // Returns a reference that may point to anchors supplied by `inputs`, so they must stay alive
    // while the result is used.
    return inputs.anchors ? *inputs.anchors : DiagnosticsScrubber::EnvironmentAnchors::current();
}

// Moves `from` over `to` only once complete: a rename, or across file systems a copy to a name beside
// `to` that is then renamed over it.
void replaceDestination(const fs::path& from, const fs::path& to) {
    // On one file system the rename replaces an existing file in a single step, so a reader sees
    // either the old archive or the new one.
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    // EXDEV means the two paths are on different file systems, the one failure that copying can
    // get round. Other errors, such as a denied permission, go to the caller.
    if (errno != EXDEV) throw std::system_error(errno, std::generic_category(), "cannot move the archive");
    // The partial file sits in the destination's own directory, so the second rename stays within
    // one file system. The random part keeps two exports to the same name from writing to one
    // partial file.
    const fs::path partial = to.parent_path() / ("." + to.filename().string() + "." + uuid::Uuid::random().text());
    try {
        fs::copy_file(from, partial, fs::copy_options::overwrite_existing);
        fs::rename(partial, to);
    } catch (...) {
        // Uses the non-throwing form so that a failed cleanup cannot replace the copy error that
        // is rethrown below.
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    // The destination is complete by now, so failing to remove the source does not fail the move.
    std::error_code ignored;
    fs::remove(from, ignored);
}

// Removes the staging tree when the scope ends, by return or by exception. The error code overload
// matters because a destructor that throws during unwinding ends the process. Copying this object
// would make the first destroyed copy delete the folder under the other.
struct StagingFolder {
    fs::path path;
    ~StagingFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

std::string DiagnosticsBundleBuilder::suggestedArchiveName(time::Instant at) {
    // 2025-01-31T09:15:02.123Z -> 20250131T091502Z
    const std::string stamp = time::wireTimestamp(at);
    std::string compact;
    // Cutting at the dot drops the fraction and the Z behind it, which is why Z is added again
    // below. Two exports within the same second get the same name.
    for (char c : stamp.substr(0, stamp.find('.'))) {
        if (c != '-' && c != ':') compact.push_back(c);
    }
    return "qel-diagnostics-" + compact + "Z.zip";
}

// Reports an excluded source by throwing, so callers cannot overlook the answer.
void DiagnosticsBundleBuilder::assertAllowedSource(const fs::path& url, const std::optional<fs::path>& dataDirectoryURL) {
    if (DiagnosticsPathPolicy::isHardExcludedSource(url, dataDirectoryURL)) {
        throw ScrubberAbort(ScrubberAbortReason::scrubberException);
    }
}

// The first excluded path ends the whole export; an empty list passes.
void DiagnosticsBundleBuilder::validateNoExcludedSources(const std::vector<fs::path>& urls,
                                                         const std::optional<fs::path>& dataDirectoryURL) {
    for (const auto& url : urls) assertAllowedSource(url, dataDirectoryURL);
}

// Cuts a readable excerpt from the start of a file and charges it to a budget shared by the files
// of one preview. The result has three forms: text, with or without truncation; no text but
// truncated, when the budget is spent; and empty text for an empty file.
DiagnosticsBundleBuilder::Excerpt DiagnosticsBundleBuilder::makeExcerpt(std::string_view bytes,
                                                                        std::int64_t& remainingBudget) {
    // Tested before the budget, so an empty file is shown as complete even when nothing is left to
    // spend.
    if (bytes.empty()) return {std::string(), false};
    if (remainingBudget < 1) return {std::nullopt, true};
    const auto n = static_cast<std::size_t>(std::min(remainingBudget, maxPreviewFileBytes));
    std::string_view prefix = bytes.substr(0, std::min(n, bytes.size()));
    // Just a shortened prefix is trimmed, since the cut may fall inside a UTF-8 character. For the
    // bytes 61 C3 A9 cut to two, 61 C3 remains; C3 is a lead byte without its continuation and is
    // removed, leaving "a".
    if (prefix.size() < bytes.size() && !prefix.empty()) {
        while (!prefix.empty() && text::isUtf8Continuation(static_cast<unsigned char>(prefix.back())))
            prefix.remove_suffix(1);
        if (!prefix.empty() && static_cast<unsigned char>(prefix.back()) >= 0xC0) prefix.remove_suffix(1);
    }
    std::string text = text::withReplacements(prefix);
    if (text::utf16Length(text) > static_cast<std::size_t>(maxPreviewFileBytes)) {
        text = text::clipScalars(text, static_cast<std::size_t>(maxPreviewFileBytes));
    }
    // Charges the size of the final text, not of the bytes read. Replacing an invalid byte can
    // make the text longer than its source and so larger than the remaining budget; the floor of 0
    // stops the budget from going negative.
    remainingBudget = std::max<std::int64_t>(0, remainingBudget - static_cast<std::int64_t>(text.size()));
    return {std::move(text), n < bytes.size()};
}

// Collects the raw content for each archive path and leaves scrubbing and size limits to
// evaluateCandidates. A source that yields nothing stays an empty optional, which later becomes an
// omitted entry in the manifest.
DiagnosticsBundleBuilder::AssembledBundle DiagnosticsBundleBuilder::assembleScrubbedEntries(const Inputs& inputs) const {
    const std::string isoGenerated = diagnosticsTimestamp(inputs.generatedAt.unixMillis);

    std::optional<std::string> environment;
    if (inputs.environmentRecord) {
        // A record that cannot be encoded leaves `environment` empty, so the bundle goes on
        // without that file and lists it as unavailable.
        try {
            environment = json::encode(*inputs.environmentRecord, diagnosticsWriterOptions);
        } catch (const json::EncodingError&) {
        }
    }

    std::optional<std::string> selection, hotkeys, capture, relay;
    if (inputs.decisionRings) {
        // Wraps each ring export separately, so an exception in one costs that file and the other
        // three still go in.
        const auto attempt = [](auto&& fn) -> std::optional<std::string> {
            try {
                return fn();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        const auto& rings = *inputs.decisionRings;
        selection = attempt([&] { return rings.exportSelectionJSON(); });
        hotkeys = attempt([&] { return rings.exportHotKeysJSON(); });
        capture = attempt([&] { return rings.exportCaptureArbiterJSON(inputs.heldArbiterClaims); });
        relay = attempt([&] { return rings.exportRelaySupervisorJSON(); });
    }

    std::optional<std::string> runPrep = inputs.runPrepRingJSON;
    // Reads the original input and not the local `snapshot`, so the run preparation ring can still
    // be extracted when the snapshot is too large to be included itself.
    if (!runPrep) runPrep = DiagnosticsLogTailReader::extractSubobjectJSON(inputs.serviceSnapshotJSON, "runPrepDecisionRing");

    std::optional<std::string> snapshot = inputs.serviceSnapshotJSON;
    std::optional<Scrub> snapshotOutcome;
    // A snapshot of exactly the maximum size passes. A larger one is dropped unscrubbed, and the
    // outcome prepared here gives the manifest the size cap as the reason instead of
    // unavailability.
    if (snapshot && static_cast<std::int64_t>(snapshot->size()) > maxServiceSnapshotBytes) {
        snapshot.reset();
        snapshotOutcome = Scrub{Scrub::Omitted{BundleFileStatus::omittedSizeCap, ScrubberAbortReason::stagingCapExceeded, 0}};
    }

    // Yields a finished outcome and not raw bytes, so the summary is not scrubbed again below. An
    // empty result is listed as not opted in.
    const auto crash = IpsCrashSummarizer::summarize(inputs.includeCrashSummaries, inputs.crashReportsDirectoryURL,
                                                     inputs.recentServiceExits, inputs.generatedAt, anchorsOf(inputs),
                                                     inputs.dataDirectoryURL, inputs.context);

    auto shellTail = DiagnosticsLogTailReader::collectShellTail(inputs.shellLogFileURL, inputs.dataDirectoryURL);
    auto serviceTail = DiagnosticsLogTailReader::collectServiceTail(
        inputs.serviceLogDirectoryURL, inputs.serviceLogRingLines, inputs.serviceSnapshotJSON, inputs.dataDirectoryURL);
    auto driverTail = DiagnosticsLogTailReader::collectComputerDriverTail(inputs.dataDirectoryURL);
    auto workersTail = DiagnosticsLogTailReader::collectBrowserWorkersTail(inputs.dataDirectoryURL);

    const auto json = ScrubKind::json;
    const auto unavailable = BundleFileStatus::omittedUnavailable;
    // The columns are path, scrub kind, priority flag, raw bytes, finished outcome, and the status
    // used when both of those are empty. Row order becomes the order of files in the manifest; the
    // flag decides who gets space first, and the four logs come last.
    std::vector<CandidateFile> candidates = {
        {"doctor-report.json", json, true, inputs.doctorReportJSON, std::nullopt, unavailable},
        {"environment.json", json, true, environment, std::nullopt, unavailable},
        {"service-snapshot.json", json, true, snapshot, snapshotOutcome, unavailable},
        {"decision-rings/selection.json", json, true, selection, std::nullopt, unavailable},
        {"decision-rings/hotkeys.json", json, true, hotkeys, std::nullopt, unavailable},
        {"decision-rings/capture-arbiter.json", json, true, capture, std::nullopt, unavailable},
        {"decision-rings/relay-supervisor.json", json, true, relay, std::nullopt, unavailable},
        {"decision-rings/run-prep.json", json, true, runPrep, std::nullopt, unavailable},
        {"renderer-breadcrumbs.json", json, true, inputs.rendererBreadcrumbsJSON, std::nullopt, unavailable},
        {"crashes/summary.json", json, true, std::nullopt, crash,
         crash ? unavailable : BundleFileStatus::omittedNotOptedIn},
        {"logs/shell.tail.jsonl", ScrubKind::jsonl, false, shellTail, std::nullopt, unavailable},
        {"logs/service.tail.jsonl", ScrubKind::jsonl, false, serviceTail, std::nullopt, unavailable},
        {"logs/computer-driver.tail.log", ScrubKind::plainText, false, driverTail, std::nullopt, unavailable},
        {"logs/browser-workers.tail.log", ScrubKind::plainText, false, workersTail, std::nullopt, unavailable},
    };
    return evaluateCandidates(candidates, inputs, isoGenerated);
}

// Scrubs the candidates in priority order, admits them while they fit and builds the manifest from
// the results.
DiagnosticsBundleBuilder::AssembledBundle DiagnosticsBundleBuilder::evaluateCandidates(const std::vector<CandidateFile>& candidates,
                                                                                  const Inputs& inputs,
                                                                                  const std::string& isoGenerated) const {
    using Entry = DiagnosticsBundleManifest::FileEntry;
    // Two passes over the indexes put primary files first and keep table order within each group,
    // so large logs cannot take the space of the reports.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].isPrimaryPriority) order.push_back(i);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].isPrimaryPriority) order.push_back(i);
    }
    // Holds back room for the manifest, whose size is not known until the payload has been
    // settled.
    constexpr std::int64_t payloadCap = maxStagingBytes - maxManifestReserveBytes;
    std::int64_t payload = 0;
    AssembledBundle out;
    // One place per candidate, so that the manifest follows table order whatever order the
    // evaluation takes. A place stays empty when the policy refuses the path, and such a file gets
    // no manifest entry.
    std::vector<std::optional<Entry>> entries(candidates.size());
    for (const std::size_t i : order) {
        const CandidateFile& candidate = candidates[i];
        if (!DiagnosticsPathPolicy::isAllowedArchiveEntry(candidate.path)) continue;
        if (!candidate.precomputedOutcome && !candidate.rawBytes) {
            entries[i] = Entry{candidate.path, candidate.unavailableStatus, 0, std::nullopt, 0, 0, std::nullopt};
            continue;
        }
        // A finished outcome takes precedence over raw bytes, and the scrubber is then not run.
        const Scrub outcome = candidate.precomputedOutcome
                                  ? *candidate.precomputedOutcome
                                  : DiagnosticsScrubber::scrubFile(candidate.path, *candidate.rawBytes, candidate.kind, anchorsOf(inputs),
                                                                   inputs.perFileBudget, inputs.context);
        if (const auto* omitted = outcome.omitted()) {
            entries[i] = Entry{candidate.path, omitted->status, 0, std::nullopt, 0, omitted->durationMs, omitted->errorCode};
            continue;
        }
        const auto& included = *outcome.included();
        const auto size = static_cast<std::int64_t>(included.bytes.size());
        // A file that does not fit does not end the loop. With a cap of 100 and 60 used, a file of
        // 50 is left out, but a following one of 30 still goes in and brings the total to 90.
        if (payload + size <= payloadCap) {
            payload += size;
            out.payloadByPath[candidate.path] = included.bytes;
            entries[i] = Entry{candidate.path, BundleFileStatus::included, size, included.sha256, included.redactionHits,
                               included.durationMs, std::nullopt};
        } else {
            // The scrub has already run, so its duration is kept. The hits are set to 0 because
            // the content does not ship, which keeps the redaction total to the included files.
            entries[i] = Entry{candidate.path,           BundleFileStatus::omittedSizeCap, 0, std::nullopt, 0,
                               included.durationMs, ScrubberAbortReason::stagingCapExceeded};
        }
    }

    DiagnosticsBundleManifest& m = out.manifest;
    std::int64_t includedCount = 0;
    for (auto& e : entries) {
        if (!e) continue;
        if (e->status == BundleFileStatus::included) ++includedCount;
        m.totals.redactionReplacements += e->redactionHits;
        // The move comes last in the loop because it empties the entry that the lines above still
        // read.
        m.files.push_back(std::move(*e));
    }
    m.schemaVersion = 1;
    m.bundleFormat = "qel-diagnostics-v1";
    m.generatedAt = isoGenerated;
    m.triggerSurface = inputs.triggerSurface;
    m.isDevelopment = inputs.isDevelopment;
    m.consent.includeCrashSummaries = inputs.includeCrashSummaries;
    m.budgets.maxStagingBytes = maxStagingBytes;
    m.budgets.maxLineBytes = 4096;
    // Dividing by 1000000 rounds down, so a count of 400000 would give 0; the lower bound reports
    // it as 1.
    m.budgets.perFileCpuBudgetMs = std::max<std::int64_t>(1, inputs.perFileBudget.count() / 1000000);
    // Adds one for the manifest, which has no entry in its own file list. With 14 entries of which
    // 10 are included, this gives 11 included and 4 omitted.
    m.totals.includedFiles = includedCount + 1;
    m.totals.omittedFiles = static_cast<std::int64_t>(m.files.size()) - includedCount;
    m.totals.uncompressedBytes = payload;
    // A manifest that cannot be written fails the export: a bundle never ships "{}" for its manifest.
    try {
        // The manifest states a total that covers its own size, so it is encoded once to measure
        // it and again with the total filled in. The length added is that of the first encoding.
        const std::string first = json::encode(m, diagnosticsWriterOptions);
        m.totals.uncompressedBytes = std::min<std::int64_t>(payload + static_cast<std::int64_t>(first.size()), maxStagingBytes);
        out.manifestBytes = json::encode(m, diagnosticsWriterOptions);
    } catch (const json::EncodingError&) {
        throw ScrubberAbort(ScrubberAbortReason::scrubberException);
    }
    return out;
}

// Shows what an archive would hold without staging or writing one. It runs the full assembly, so
// its sizes and redaction counts come from real scrubbing and not from an estimate.
DiagnosticsPreviewResult DiagnosticsBundleBuilder::preview(const Inputs& inputs) const {
    validateNoExcludedSources(inputs.rejectedSourceURLs, inputs.dataDirectoryURL);
    const AssembledBundle bundle = assembleScrubbedEntries(inputs);
    std::int64_t budget = maxPreviewTotalBytes;
    DiagnosticsPreviewResult out;
    {
        // Taking the manifest first gives it first claim on the budget. Each call lowers `budget`
        // by reference, so later files may get a shorter excerpt or none.
        auto excerpt = makeExcerpt(bundle.manifestBytes, budget);
        out.files.push_back({"manifest.json", BundleFileStatus::included,
                             static_cast<std::int64_t>(bundle.manifestBytes.size()), 0, std::move(excerpt.excerpt),
                             excerpt.truncated});
    }
    for (const auto& entry : bundle.manifest.files) {
        const auto payload = bundle.payloadByPath.find(entry.path);
        if (entry.status == BundleFileStatus::included && payload != bundle.payloadByPath.end()) {
            auto excerpt = makeExcerpt(payload->second, budget);
            // Reports the full scrubbed size, even when the excerpt is shorter.
            out.files.push_back({entry.path, entry.status, entry.byteSize, entry.redactionHits,
                                 std::move(excerpt.excerpt), excerpt.truncated});
        } else {
            // No excerpt and not truncated marks an omitted file; an included file that met a
            // spent budget has no excerpt but is truncated.
            out.files.push_back({entry.path, entry.status, 0, 0, std::nullopt, false});
        }
    }
    out.generatedAt = bundle.manifest.generatedAt;
    out.suggestedFileName = suggestedArchiveName(inputs.generatedAt);
    out.totalUncompressedBytes = bundle.manifest.totals.uncompressedBytes;
    out.totalRedactionHits = bundle.manifest.totals.redactionReplacements;
    out.omittedFileCount = bundle.manifest.totals.omittedFiles;
    out.manifest = bundle.manifest;
    return out;
}

// Writes the scrubbed files into a private folder, has the archiver pack them, checks the zip and
// then moves it. Until that move the destination is untouched, so a failure while assembling or
// packing leaves an earlier archive there as it was.
DiagnosticsArchiveResult DiagnosticsBundleBuilder::buildZipArchive(const Inputs& inputs, const fs::path& destinationZipURL,
                                                                   const fs::path& temporaryParent,
                                                                   const DiagnosticsArchiver& archiver) const {
    validateNoExcludedSources(inputs.rejectedSourceURLs, inputs.dataDirectoryURL);
    const fs::path stagingPath = temporaryParent / ("qel-diagnostics-staging-" + uuid::Uuid::random().text());
    fs::create_directories(stagingPath);
    // Takes charge of the folder as soon as it exists, so a failure in any later step still
    // removes the scrubbed copies.
    StagingFolder staging{stagingPath};
    // Limits the folder to its owner before any diagnostics are written into it.
    fs::permissions(stagingPath, fs::perms::owner_all);

    const std::string archiveName = suggestedArchiveName(inputs.generatedAt);
    // The folder takes the archive's name without ".zip", and the archiver is given this folder as
    // its source.
    const fs::path root = stagingPath / fs::path(archiveName).stem();
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);

    // Assembles afresh and does not reuse an earlier preview, so logs that have grown in between
    // can make the two differ.
    const AssembledBundle bundle = assembleScrubbedEntries(inputs);
    for (const auto& [path, bytes] : bundle.payloadByPath) {
        // Checks the path again right before it becomes part of a file system path; a refusal here
        // aborts the export, whereas during evaluation it skips the file.
        if (!DiagnosticsPathPolicy::isAllowedArchiveEntry(path)) throw ScrubberAbort(ScrubberAbortReason::scrubberException);
        DiagnosticsLogTailReader::writeChunked64KiB(bytes, root / path);
    }
    DiagnosticsLogTailReader::writeChunked64KiB(bundle.manifestBytes, root / "manifest.json");

    // Placed beside `root` and not inside it, so the archive cannot pack itself.
    const fs::path zip = stagingPath / archiveName;
    DiagnosticsLogTailReader::runArchiver(root, zip, archiver);
    struct stat st {};
    // Read before the move, because afterwards the zip is no longer at this path. The same size is
    // returned to the caller.
    if (::stat(zip.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot read the archive");
    // An archiver that leaves an empty file counts as failed, and the destination is not replaced.
    if (st.st_size <= 0) throw ScrubberAbort(ScrubberAbortReason::scrubberException);

    // A bare file name has no parent path, and there is then no directory to create.
    if (destinationZipURL.has_parent_path()) fs::create_directories(destinationZipURL.parent_path());
    replaceDestination(zip, destinationZipURL);
    return {destinationZipURL.filename().string(), static_cast<std::int64_t>(st.st_size), bundle.manifest.totals.omittedFiles,
            bundle.manifest};
}

}  // namespace qel
