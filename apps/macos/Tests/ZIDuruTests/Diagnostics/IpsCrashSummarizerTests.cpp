/*
 * Tests the path from a crash report's text to the summary document of an export. parseIpsV2 takes
 * one report, a JSON header line followed by a JSON body, and either refuses it or returns a few
 * facts and the product's own stack frames. summarize picks report files from a folder by name,
 * age and size, parses them, adds recent service exits and returns an included document, an
 * omission with its reason, or nullopt. The summarize tests fix both "now" and the file times, so
 * the selection does not depend on the real date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Diagnostics/IpsCrashSummarizer.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "DiagnosticsTestSupport.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace Ips = IpsCrashSummarizer;
using testing_diag::TempDir;
using testing_diag::writeFile;

// Builds a minimal report with the same process name in header and body. extraBody is pasted in
// before the closing brace, so it must start with a comma.
std::string report(const std::string& proc, const std::string& extraBody = "") {
    return "{\"app_name\":\"" + proc + "\",\"timestamp\":\"t\",\"bug_type\":\"309\"}\n{\"procName\":\"" + proc +
           "\",\"captureTime\":\"c\"" + extraBody + "}";
}

TEST(IpsCrashSummarizer, ParsesTheFactsAndTheProductsFrames) {
    // Images 0 and 3 belong to the product, image 1 is a system library and image 2 has no name.
    // Of the six frames in thread 1, frame 0 is kept, frames 1 to 3 point at a missing, foreign or
    // nameless image, and frame 4 has no offset. Frame 5 is kept under its original index 5, not
    // renumbered to 1. The code 11.9 is cut to 11, and the absent capture time becomes an empty
    // string.
    const std::string body =
        R"({"procName":"Qel","exception":{"type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},)"
        R"("termination":{"namespace":"SIGNAL","code":11.9},"faultingThread":1,)"
        R"("usedImages":[{"name":"Qel"},{"name":"libsystem_c.dylib"},{},{"name":"ZIDuru"}],)"
        R"("threads":[{"frames":[]},{"frames":[{"imageIndex":0,"imageOffset":100,"symbolLocation":4},)"
        R"({"imageIndex":9,"imageOffset":1},{"imageIndex":1,"imageOffset":2},{"imageIndex":2,"imageOffset":3},)"
        R"({"imageIndex":3},{"imageIndex":3,"imageOffset":77}]}]})";
    const auto s = Ips::parseIpsV2("{\"bug_type\":\"309\"}\n" + body);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(json::encode(*s),
              R"({"processName":"Qel","captureTime":"","bugType":"309","exceptionType":"EXC_BAD_ACCESS","signal":"SIGSEGV",)"
              R"("terminationNamespace":"SIGNAL","terminationCode":11,"faultingThread":1,"appFrames":[)"
              R"({"frameIndex":0,"imageName":"Qel","imageOffset":100,"symbolLocation":4},)"
              R"({"frameIndex":5,"imageName":"ZIDuru","imageOffset":77}]})");
}

TEST(IpsCrashSummarizer, RefusesWhatIsNotAProductReport) {
    struct Case {
        const char* name;
        std::string data;
        bool parsed;
    };
    std::string deepFrames = R"({"procName":"Qel","faultingThread":0,"usedImages":[{"name":"Qel"}],"threads":[{"frames":[)";
    // Builds 70 valid frames, six more than the limit of 64, with a comma before each one but the
    // first.
    for (int i = 0; i < 70; ++i) deepFrames += std::string(i ? "," : "") + R"({"imageIndex":0,"imageOffset":1})";
    deepFrames += "]}]}";
    // A name in the body decides over the header, so a Qel header with a body for "Other" is
    // refused. When the body has no name, the header's is enough, under either "app_name" or
    // "name".
    const Case cases[] = {
        {"no line feed", R"({"app_name":"Qel"})", false},
        {"header only", "{\"app_name\":\"Qel\"}\n", false},
        {"empty", "", false},
        {"body not an object", "{}\n[1]", false},
        {"body names another process", "{\"app_name\":\"Qel\"}\n{\"procName\":\"Other\"}", false},
        {"no name at all", "{}\n{}", false},
        {"header name only", "{\"name\":\"qel-computer-driver\"}\n{}", true},
        {"invalid json", "{\n{", false},
        {"64 frames at most", "{}\n" + deepFrames, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Ips::parseIpsV2(c.data).has_value(), c.parsed) << c.name;
    EXPECT_EQ(Ips::parseIpsV2("{}\n" + deepFrames)->appFrames.size(), 64u);
    // Without a faulting thread there is no stack to choose, so the frame list is empty and the
    // key is left out of the JSON.
    const auto noThread = Ips::parseIpsV2(report("Qel"));
    ASSERT_TRUE(noThread.has_value());
    EXPECT_TRUE(noThread->appFrames.empty());
    EXPECT_EQ(json::encode(*noThread).find("faultingThread"), std::string::npos);
}

TEST(IpsCrashSummarizer, ReportsOfAnyShapeGiveAnAnswer) {
    struct Case {
        const char* name;
        std::string data;
        bool parsed;
        std::size_t frames;
    };
    const std::string images = R"("usedImages":[{"name":"Qel"}])";
    // Reports may be damaged, so each case must end in a result and not a crash. 100000 nested
    // arrays could exhaust the stack of a recursive parser. 1e300 and 1e20 do not fit a 64-bit
    // integer, and converting them unchecked is undefined in C++, so such values are dropped while
    // the report itself still counts. An index written as the string "0" is not taken as a number.
    const Case cases[] = {
        {"deep nesting", "{}\n{\"procName\":\"Qel\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         false, 0},
        {"invalid UTF-8", "{}\n{\"procName\":\"Qel\xFF\"}", false, 0},
        {"huge numbers", "{}\n{\"procName\":\"Qel\",\"termination\":{\"code\":1e300},\"faultingThread\":0," + images +
                             R"(,"threads":[{"frames":[{"imageIndex":0,"imageOffset":1e300},{"imageIndex":1e300,"imageOffset":1}]}]})",
         true, 0},
        {"faulting thread past the list", "{}\n{\"procName\":\"Qel\",\"faultingThread\":1e20," + images + R"(,"threads":[]})",
         true, 0},
        {"frames of the wrong kind", "{}\n{\"procName\":\"Qel\",\"faultingThread\":0," + images +
                                         R"(,"threads":[{"frames":[1,"x",null,{"imageIndex":"0","imageOffset":1}]}]})",
         true, 0},
    };
    for (const auto& c : cases) {
        const auto s = Ips::parseIpsV2(c.data);
        EXPECT_EQ(s.has_value(), c.parsed) << c.name;
        if (s) {
            EXPECT_EQ(s->appFrames.size(), c.frames) << c.name;
            EXPECT_EQ(s->terminationCode, std::nullopt) << c.name;
        }
    }
}

using scrubber_test::kStill;

TEST(IpsCrashSummarizer, PicksTheNewestProductReportsOfTheWeek) {
    TempDir dir;
    const time::Instant now{1738314902123};
    const auto reports = dir / "reports";
    // File i is 12 - i hours old, so file 11 is the newest at one hour. The faulting thread
    // carries i, which lets the result show which files were chosen.
    for (int i = 0; i < 12; ++i) {
        const auto file = reports / ("Qel-" + std::to_string(i) + ".ips");
        writeFile(file, report("Qel", ",\"faultingThread\":" + std::to_string(i)));
        testing_diag::setModified(file, now.unixMillis - 3600000LL * (12 - i));
    }
    // Each decoy breaks one selection rule: too old at 8 days, another name prefix, another
    // extension, hidden, or a folder. Other-1.ips holds a valid Qel body and the newest of the
    // times set here, so it would come first if the file name were not checked.
    writeFile(reports / "Qel-old.ips", report("Qel"));
    testing_diag::setModified(reports / "Qel-old.ips", now.unixMillis - 8 * 86400000LL);
    writeFile(reports / "Other-1.ips", report("Qel"));
    writeFile(reports / "Qel-1.crash", report("Qel"));
    writeFile(reports / ".Qel-hidden.ips", report("Qel"));
    fs::create_directories(reports / "Qel-folder.ips");
    testing_diag::setModified(reports / "Other-1.ips", now.unixMillis);

    std::vector<ServiceProcessExitRecord> exits;
    for (int i = 0; i < 15; ++i) exits.push_back({"t" + std::to_string(i), i, false, "exit"});
    DiagnosticsScrubber::ScrubContext context{&kStill, nullptr};
    const auto outcome = Ips::summarize(true, reports, exits, now, scrubber_test::kNone, std::nullopt, context);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_NE(outcome->included(), nullptr);
    const auto doc = json::decode<CrashSummaryDocument>(outcome->included()->bytes);
    ASSERT_EQ(doc.crashReports.size(), 5u);
    // Five reports are kept, newest first: 11, 10, 9, 8, 7.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(doc.crashReports[i].faultingThread, static_cast<std::int64_t>(11 - i));
    ASSERT_EQ(doc.recentServiceExits.size(), 10u);
    // Fifteen exits, t0 to t14, are cut to the last ten, so the list now starts at t5 and keeps
    // its order.
    EXPECT_EQ(doc.recentServiceExits.front().recordedAt, "t5");
    EXPECT_EQ(doc.generatedAt, "2025-01-31T09:15:02.123");

    EXPECT_EQ(Ips::summarize(false, reports, exits, now, scrubber_test::kNone, std::nullopt, context), std::nullopt);
}

TEST(IpsCrashSummarizer, SizeCapAndFailures) {
    TempDir dir;
    const time::Instant now{1738314902123};
    const auto reports = dir / "reports";
    // The 9 is the length of the text around the padding, eight characters for ,"pad":" and one
    // closing quote. The report thus lands on exactly 8388608 bytes, 8 MiB, the largest size still
    // read.
    const std::string exact = report("Qel", ",\"pad\":\"" + std::string(8388608 - report("Qel").size() - 9, 'x') + "\"");
    ASSERT_EQ(exact.size(), 8388608u);
    writeFile(reports / "Qel-big.ips", exact + "x");
    testing_diag::setModified(reports / "Qel-big.ips", now.unixMillis);
    DiagnosticsScrubber::ScrubContext context{&kStill, nullptr};
    // The one candidate is a byte too large. When skips for size are all that happened, the
    // outcome is an omission naming the cap.
    const auto skipped = Ips::summarize(true, reports, {}, now, scrubber_test::kNone, std::nullopt, context);
    ASSERT_TRUE(skipped.has_value());
    ASSERT_NE(skipped->omitted(), nullptr);
    EXPECT_EQ(*skipped->omitted(),
              (DiagnosticsScrubber::ScrubbedFileOutcome::Omitted{BundleFileStatus::omittedSizeCap,
                                                                 ScrubberAbortReason::stagingCapExceeded, 0}));

    writeFile(reports / "Qel-bad.ips", "not a report");
    testing_diag::setModified(reports / "Qel-bad.ips", now.unixMillis - 1000);
    const auto mixed = Ips::summarize(true, reports, {}, now, scrubber_test::kNone, std::nullopt, context);
    ASSERT_NE(mixed->included(), nullptr) << "a failure among the skips gives the document without reports";

    writeFile(reports / "Qel-exact.ips", exact);
    testing_diag::setModified(reports / "Qel-exact.ips", now.unixMillis - 2000);
    // The valid report is the oldest of the three, so neither the oversized file nor the
    // unreadable one may end the search.
    const auto read = Ips::summarize(true, reports, {}, now, scrubber_test::kNone, std::nullopt, context);
    ASSERT_NE(read->included(), nullptr);
    EXPECT_EQ(json::decode<CrashSummaryDocument>(read->included()->bytes).crashReports.size(), 1u);

    // The flag is set before the call and the folder does not exist, so cancellation must be
    // reported even with nothing to read.
    std::atomic<bool> cancelled{true};
    const auto stopped = Ips::summarize(true, dir / "none", {}, now, scrubber_test::kNone, std::nullopt, {&kStill, &cancelled});
    ASSERT_NE(stopped->omitted(), nullptr);
    EXPECT_EQ(stopped->omitted()->errorCode, ScrubberAbortReason::cpuBudgetExceeded);
}

}  // namespace
}  // namespace qel
