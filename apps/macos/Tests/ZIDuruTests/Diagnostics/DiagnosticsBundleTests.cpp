#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Diagnostics/DecisionRingExport.h"
#include "Diagnostics/DiagnosticsBundleBuilder.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "DiagnosticsTestSupport.h"
#include "platform/crypto/Crypto.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using B = DiagnosticsBundleBuilder;
using Scrub = DiagnosticsScrubber::ScrubbedFileOutcome;
using testing_diag::readFile;
using testing_diag::TempDir;
using testing_diag::writeFile;

using scrubber_test::kStill;

constexpr time::Instant kGenerated{1738314902123};  // 2025-01-31T09:15:02.123Z

B::Inputs emptyInputs() {
    B::Inputs in;
    in.generatedAt = kGenerated;
    in.perFileBudget = 1s;
    in.context.clock = &kStill;
    return in;
}

const DiagnosticsBundleManifest::FileEntry& entry(const DiagnosticsBundleManifest& m, const std::string& path) {
    for (const auto& f : m.files) {
        if (f.path == path) return f;
    }
    throw std::runtime_error("no entry " + path);
}

TEST(DiagnosticsBundle, ManifestOfABundleWithoutSourcesIsPinned) {
    const auto bundle = B().assembleScrubbedEntries(emptyInputs());
    const std::string pinned =
        readFile(fs::path(QEL_SOURCE_DIR) / "apps/macos/Tests/ZIDuruTests/Diagnostics/Fixtures/empty-bundle-manifest.json");
    EXPECT_EQ(bundle.manifestBytes, pinned);
    EXPECT_EQ(bundle.manifestBytes.size(), 2063u);
    EXPECT_EQ(crypto::sha256Hex(bundle.manifestBytes), "bc89f2cf9555fc1f55981c8a57266739692337342cdcf83c9fd87fcf58d5d9e4");
    EXPECT_EQ(bundle.manifest.files.size(), 14u);
    EXPECT_EQ(bundle.manifest.totals.uncompressedBytes, 2060) << "the byte count of the first encoding";
    EXPECT_EQ(json::decode<DiagnosticsBundleManifest>(pinned), bundle.manifest);
}

TEST(DiagnosticsBundle, BudgetsAndCancellation) {
    struct Case {
        const char* name;
        std::chrono::nanoseconds budget;
        std::int64_t writtenMs;
        bool scrubbed;
    };
    const Case cases[] = {
        {"zero budget omits every scrub", 0ns, 1, false},
        {"negative budget", -5s, 1, false},
        {"400 microseconds writes 1", 400us, 1, true},
        {"two hours written whole", 2h, 7200000, true},
    };
    for (const auto& c : cases) {
        auto in = emptyInputs();
        in.perFileBudget = c.budget;
        in.doctorReportJSON = R"({"ok":true})";
        const auto bundle = B().assembleScrubbedEntries(in);
        EXPECT_EQ(bundle.manifest.budgets.perFileCpuBudgetMs, c.writtenMs) << c.name;
        const auto& doctor = entry(bundle.manifest, "doctor-report.json");
        if (c.scrubbed) {
            EXPECT_EQ(doctor.status, BundleFileStatus::included) << c.name;
        } else {
            EXPECT_EQ(doctor.status, BundleFileStatus::omittedRedactionError) << c.name;
            EXPECT_EQ(doctor.errorCode, ScrubberAbortReason::cpuBudgetExceeded) << c.name;
        }
    }

    std::atomic<bool> cancelled{true};
    auto in = emptyInputs();
    in.context.cancelled = &cancelled;
    in.doctorReportJSON = "{}";
    in.serviceSnapshotJSON = std::string(614401, ' ');
    const auto bundle = B().assembleScrubbedEntries(in);
    EXPECT_EQ(entry(bundle.manifest, "doctor-report.json").errorCode, ScrubberAbortReason::cpuBudgetExceeded);
    const auto& snapshot = entry(bundle.manifest, "service-snapshot.json");
    EXPECT_EQ(snapshot.status, BundleFileStatus::omittedSizeCap) << "decided before any scrub";
    EXPECT_EQ(snapshot.errorCode, ScrubberAbortReason::stagingCapExceeded);
    EXPECT_EQ(snapshot.scrubDurationMs, 0);
    EXPECT_EQ(entry(bundle.manifest, "environment.json").status, BundleFileStatus::omittedUnavailable);
}

TEST(DiagnosticsBundle, SizeCapKeepsRoomForTheManifest) {
    auto included = [](std::size_t size) {
        return Scrub{Scrub::Included{std::string(size, 'x'), "h", 1, 0}};
    };
    const auto json = DiagnosticsScrubber::ScrubKind::json;
    const auto un = BundleFileStatus::omittedUnavailable;
    std::vector<B::CandidateFile> candidates = {
        {"doctor-report.json", json, true, std::nullopt, included(8323072 - 100), un},
        {"environment.json", json, true, std::nullopt, included(100), un},
        {"service-snapshot.json", json, true, std::nullopt, included(1), un},
        {"renderer-breadcrumbs.json", json, true, std::nullopt, included(0), un},
        {"logs/shell.tail.jsonl", json, false, std::nullopt, included(5), un},
        {"/etc/passwd", json, true, std::nullopt, included(1), un},
    };
    const auto bundle = B().evaluateCandidates(candidates, emptyInputs(), "t");
    ASSERT_EQ(bundle.manifest.files.size(), 5u) << "a path outside the allowed entries gets no entry";
    EXPECT_EQ(bundle.manifest.files[0].status, BundleFileStatus::included);
    EXPECT_EQ(bundle.manifest.files[1].status, BundleFileStatus::included);
    EXPECT_EQ(bundle.manifest.files[2].status, BundleFileStatus::omittedSizeCap);
    EXPECT_EQ(bundle.manifest.files[2].errorCode, ScrubberAbortReason::stagingCapExceeded);
    EXPECT_EQ(bundle.manifest.files[3].status, BundleFileStatus::included) << "empty bytes still fit";
    EXPECT_EQ(bundle.manifest.files[4].status, BundleFileStatus::omittedSizeCap);
    EXPECT_GT(bundle.manifest.totals.uncompressedBytes, 8323072) << "the manifest's own bytes count";
    EXPECT_LE(bundle.manifest.totals.uncompressedBytes, B::maxStagingBytes);
    EXPECT_EQ(bundle.manifest.totals.includedFiles, 4);
    EXPECT_EQ(bundle.manifest.totals.omittedFiles, 2);
    EXPECT_EQ(bundle.manifest.totals.redactionReplacements, 3);
    EXPECT_EQ(bundle.payloadByPath.count("service-snapshot.json"), 0u);

    // A candidate that does not fit does not stop a smaller one after it.
    candidates = {
        {"doctor-report.json", json, true, std::nullopt, included(8323000), un},
        {"environment.json", json, true, std::nullopt, included(100), un},
        {"service-snapshot.json", json, true, std::nullopt, included(72), un},
    };
    const auto second = B().evaluateCandidates(candidates, emptyInputs(), "t");
    EXPECT_EQ(second.manifest.files[1].status, BundleFileStatus::omittedSizeCap);
    EXPECT_EQ(second.manifest.files[2].status, BundleFileStatus::included);
}

TEST(DiagnosticsBundle, EntriesKeepCandidateOrderAndRunPrepComesFromTheSnapshot) {
    TempDir dir;
    writeFile(dir / "shell.log", "{\"msg\":\"hello\"}\n");
    auto in = emptyInputs();
    in.shellLogFileURL = dir / "shell.log";
    in.serviceSnapshotJSON = R"({"runPrepDecisionRing":{"z":1,"a":[]},"other":2})";
    const auto bundle = B().assembleScrubbedEntries(in);
    std::vector<std::string> paths;
    for (const auto& f : bundle.manifest.files) paths.push_back(f.path);
    const std::vector<std::string> expected = {
        "doctor-report.json",           "environment.json",
        "service-snapshot.json",        "decision-rings/selection.json",
        "decision-rings/hotkeys.json",  "decision-rings/capture-arbiter.json",
        "decision-rings/relay-supervisor.json", "decision-rings/run-prep.json",
        "renderer-breadcrumbs.json",    "crashes/summary.json",
        "logs/shell.tail.jsonl",        "logs/service.tail.jsonl",
        "logs/computer-driver.tail.log", "logs/browser-workers.tail.log"};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(entry(bundle.manifest, "logs/shell.tail.jsonl").status, BundleFileStatus::included);
    EXPECT_EQ(entry(bundle.manifest, "decision-rings/run-prep.json").status, BundleFileStatus::included);
    EXPECT_EQ(bundle.payloadByPath.at("decision-rings/run-prep.json"), R"({"a":[],"z":1})");
}

TEST(DiagnosticsBundle, AnEnvironmentRecordThatCannotBeWrittenIsUnavailable) {
    auto in = emptyInputs();
    DiagnosticsEnvironmentRecord record;
    record.displays.push_back({0, 1, 1, std::nan(""), false, false});
    in.environmentRecord = record;
    EXPECT_EQ(entry(B().assembleScrubbedEntries(in).manifest, "environment.json").status, BundleFileStatus::omittedUnavailable);
    in.environmentRecord->displays[0].backingScaleFactor = 2;
    EXPECT_EQ(entry(B().assembleScrubbedEntries(in).manifest, "environment.json").status, BundleFileStatus::included);
}

TEST(DiagnosticsExcerpt, CutsAtCharactersAndSharesTheBudget) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t budget;
        std::optional<std::string> excerpt;
        bool truncated;
        std::int64_t budgetAfter;
    };
    const std::string twoByte = "\xC3\xA9";
    const Case cases[] = {
        {"empty bytes", "", 10, std::string(), false, 10},
        {"no budget left", "abc", 0, std::nullopt, true, 0},
        {"whole small file", std::string(100, 'a'), 131072, std::string(100, 'a'), false, 130972},
        {"first 16 KiB", std::string(20000, 'a'), 131072, std::string(16384, 'a'), true, 131072 - 16384},
        {"complete character at the cut is dropped", std::string(16382, 'a') + twoByte + "zz", 131072,
         std::string(16382, 'a'), true, 131072 - 16382},
        {"ASCII at the cut stays", std::string(16384, 'a') + "b", 131072, std::string(16384, 'a'), true, 131072 - 16384},
        {"a lone 0xFF costs three bytes", "\xFF", 10, "\xEF\xBF\xBD", false, 7},
        {"budget smaller than the file", "abcdef", 3, "abc", true, 0},
    };
    for (const auto& c : cases) {
        std::int64_t budget = c.budget;
        const auto got = B::makeExcerpt(c.bytes, budget);
        EXPECT_EQ(got.excerpt, c.excerpt) << c.name;
        EXPECT_EQ(got.truncated, c.truncated) << c.name;
        EXPECT_EQ(budget, c.budgetAfter) << c.name;
    }
}

TEST(DiagnosticsBundle, SuggestedNamesAreUtc) {
    EXPECT_EQ(B::suggestedArchiveName(kGenerated), "qel-diagnostics-20250131T091502Z.zip");
    // 0999-03-04T05:06:07Z
    EXPECT_EQ(B::suggestedArchiveName({-30636384833000}), "qel-diagnostics-09990304T050607Z.zip");
}

TEST(DiagnosticsBundle, PreviewListsManifestFirstThenEntries) {
    auto in = emptyInputs();
    std::string words = "{\"a\":[";
    for (int i = 0; i < 3000; ++i) words += std::string(i ? "," : "") + "\"plain words\"";
    in.doctorReportJSON = words + "]}";
    in.rendererBreadcrumbsJSON = R"({"entries":[]})";
    const auto result = B().preview(in);
    ASSERT_EQ(result.files.size(), 15u);
    EXPECT_EQ(result.files[0].path, "manifest.json");
    EXPECT_EQ(result.files[0].redactionHits, 0);
    EXPECT_EQ(result.files[1].path, "doctor-report.json");
    EXPECT_TRUE(result.files[1].excerptTruncated);
    const auto& environment = result.files[2];
    EXPECT_EQ(environment.status, BundleFileStatus::omittedUnavailable);
    EXPECT_EQ(environment.previewExcerpt, std::nullopt);
    EXPECT_FALSE(environment.excerptTruncated);
    EXPECT_EQ(result.suggestedFileName, "qel-diagnostics-20250131T091502Z.zip");
    EXPECT_EQ(result.generatedAt, "2025-01-31T09:15:02.123");
    EXPECT_EQ(result.omittedFileCount, result.manifest.totals.omittedFiles);
    EXPECT_EQ(json::decode<DiagnosticsPreviewResult>(json::encode(result)), result);
}

// ---------------------------------------------------------------------------------------------------
// Archives

DiagnosticsArchiver realArchiver() { return {QEL_DIAGNOSTICS_ZIP, {}, std::chrono::milliseconds(30000)}; }

struct ZipContents {
    std::vector<std::string> names;
    std::map<std::string, std::string> files;
};

ZipContents readZip(const fs::path& path) {
    ZipContents out;
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (z == nullptr) throw std::runtime_error("cannot open archive");
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        out.names.emplace_back(st.name);
        if (out.names.back().back() == '/') continue;
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::string bytes(static_cast<std::size_t>(st.size), '\0');
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        out.files[out.names.back()] = bytes;
    }
    zip_close(z);
    return out;
}

B::Inputs fixtureInputs(const TempDir& dir, std::shared_ptr<ShellDecisionRings>& rings) {
    auto in = emptyInputs();
    in.includeCrashSummaries = true;
    in.doctorReportJSON = R"({"checks":[{"name":"link","ok":true}],"apiKey":"sk-live-0123456789abcdefghijklmnop"})";
    in.serviceSnapshotJSON =
        R"({"token":"hunter2-very-secret-token-value","boundedLogRing":{"lines":["service up"]},"runPrepDecisionRing":{"entries":[]}})";
    writeFile(dir / "logs/shell.log", "{\"ts\":\"x\",\"msg\":\"Authorization: Bearer abcdefghijklmnopqrstuvwxyz0123456789\"}\n");
    in.shellLogFileURL = dir / "logs/shell.log";
    writeFile(dir / "data/computer/qel-computer-driver.log", "driver started\n");
    in.dataDirectoryURL = dir / "data";
    writeFile(dir / "reports/Qel-2025-01-30.ips",
              "{\"app_name\":\"Qel\",\"bug_type\":\"309\"}\n{\"procName\":\"Qel\",\"faultingThread\":0,"
              "\"usedImages\":[{\"name\":\"Qel\"}],\"threads\":[{\"frames\":[{\"imageIndex\":0,\"imageOffset\":12}]}]}");
    fs::last_write_time(dir / "reports/Qel-2025-01-30.ips", fs::file_time_type::clock::now());
    in.crashReportsDirectoryURL = dir / "reports";
    rings = std::make_shared<ShellDecisionRings>(4, MonotonicTimestampAnchor{1738314902123, 0});
    SelectionDecisionEntry s;
    s.frontmostBundleId = InlineText64(std::string_view("com.example.editor"));
    rings->selection().append(s);
    in.decisionRings = rings;
    return in;
}

TEST(DiagnosticsArchive, ReadsBackWithTheManifestsSizesAndHashes) {
    TempDir dir;
    std::shared_ptr<ShellDecisionRings> rings;
    auto in = fixtureInputs(dir, rings);
    const auto destination = dir / "out/sub/saved.zip";
    const auto result = B().buildZipArchive(in, destination, dir / "tmp", realArchiver());
    EXPECT_EQ(result.fileName, "saved.zip");
    EXPECT_EQ(result.archiveBytes, static_cast<std::int64_t>(fs::file_size(destination)));
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the staging folder is gone";

    const auto zip = readZip(destination);
    const std::string top = "qel-diagnostics-20250131T091502Z/";
    std::vector<std::string> expectedNames = {top, top + "crashes/", top + "decision-rings/", top + "logs/"};
    std::map<std::string, std::string> byPath;
    for (const auto& f : result.manifest.files) {
        if (f.status != BundleFileStatus::included) continue;
        const auto it = zip.files.find(top + f.path);
        ASSERT_NE(it, zip.files.end()) << f.path;
        EXPECT_EQ(static_cast<std::int64_t>(it->second.size()), f.byteSize) << f.path;
        EXPECT_EQ(crypto::sha256Hex(it->second), f.sha256.value_or("")) << f.path;
        expectedNames.push_back(top + f.path);
    }
    expectedNames.push_back(top + "manifest.json");
    std::sort(expectedNames.begin(), expectedNames.end());
    auto names = zip.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(entry(result.manifest, "crashes/summary.json").status, BundleFileStatus::included);
    EXPECT_EQ(json::decode<DiagnosticsBundleManifest>(zip.files.at(top + "manifest.json")), result.manifest);
    for (const auto& [name, bytes] : zip.files) {
        EXPECT_EQ(bytes.find("hunter2"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("sk-live-0123456789"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("com.example.editor"), std::string::npos) << name;
    }
    const std::string command = "unzip -tq '" + destination.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(DiagnosticsArchive, ReplacesAnOlderArchiveOnlyWhenComplete) {
    TempDir dir;
    std::shared_ptr<ShellDecisionRings> rings;
    auto in = fixtureInputs(dir, rings);
    const auto destination = dir / "saved.zip";
    writeFile(destination, "older archive");

    const DiagnosticsArchiver failing{"/bin/sh", {"-c", "echo partial > \"$2\"; exit 3", "sh"}, std::chrono::milliseconds(30000)};
    EXPECT_THROW(B().buildZipArchive(in, destination, dir / "tmp", failing), ScrubberAbort);
    EXPECT_EQ(readFile(destination), "older archive");
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no staging folder left";

    const DiagnosticsArchiver sleeping{"/bin/sh", {"-c", "sleep 30", "sh"}, std::chrono::milliseconds(200)};
    EXPECT_THROW(B().buildZipArchive(in, destination, dir / "tmp", sleeping), ScrubberAbort);
    EXPECT_EQ(readFile(destination), "older archive");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    B().buildZipArchive(in, destination, dir / "tmp", realArchiver());
    EXPECT_NE(readFile(destination), "older archive");
    EXPECT_FALSE(readZip(destination).names.empty());
}

TEST(DiagnosticsArchive, ExcludedRejectedSourceWritesNothing) {
    TempDir dir;
    auto in = emptyInputs();
    in.dataDirectoryURL = dir / "data";
    in.rejectedSourceURLs = {dir / "fine.log", dir / "data/memory/notes.md"};
    EXPECT_THROW(B().buildZipArchive(in, dir / "saved.zip", dir / "tmp", realArchiver()), ScrubberAbort);
    EXPECT_FALSE(fs::exists(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "saved.zip"));
    EXPECT_THROW(B().preview(in), ScrubberAbort);
    in.rejectedSourceURLs = {};
    EXPECT_NO_THROW(B::validateNoExcludedSources({}, std::nullopt));
}

}  // namespace
}  // namespace qel
