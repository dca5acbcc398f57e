/*
 * Turns recent macOS .ips crash reports and the latest service exits into one scrubbed JSON
 * summary, and only when the user has opted in. summarize drives the work: it has a folder
 * searched for recent reports, each is parsed and reduced to a few fields, and the resulting
 * document is encoded and scrubbed. A report that cannot be read or parsed is passed over without
 * failing the summary. When size alone prevented any report from being used, the result is an
 * omitted outcome instead of a document. The functions share no state between calls.
 */
#include "Diagnostics/IpsCrashSummarizer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#include "Diagnostics/DiagnosticsManifest.h"
#include "Diagnostics/DiagnosticsPathPolicy.h"
#include "Diagnostics/MonotonicTimestampAnchor.h"
#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"
#include "platform/numeric/Numeric.h"

namespace qel::IpsCrashSummarizer {

namespace fs = std::filesystem;
using Outcome = DiagnosticsScrubber::ScrubbedFileOutcome;

namespace {

// Limits the files opened, not the reports kept, so a folder of unusable files still costs at most
// ten reads.
constexpr std::size_t kMaxCandidates = 10;
// Counts every frame walked, including those that are then left out.
constexpr std::size_t kMaxFrames = 64;
constexpr std::size_t kMaxServiceExits = 10;

// Stack frames from any other image are dropped. The match is exact and case-sensitive.
constexpr std::array<std::string_view, 8> kAllowedImageNames = {
    "Qel", "qel-computer-driver", "ZIDuru", "AIRelay", "AIShell", "AIComputerDriver", "AIWidgetModel", "AIWidgetRender"};
// Each prefix ends in its separator, so "Qel-1.ips" matches while "Qelx-1.ips" does not.
constexpr std::array<std::string_view, 6> kFilePrefixes = {"Qel-", "Qel_", "Qel.", "qel-computer-driver-",
                                                           "qel-computer-driver_", "qel-computer-driver."};

bool isAllowedImage(std::string_view name) {
    return std::find(kAllowedImageNames.begin(), kAllowedImageNames.end(), name) != kAllowedImageNames.end();
}

bool isCandidateName(const std::string& name) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ips") != 0) return false;
    for (auto prefix : kFilePrefixes) {
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Also stands for a document that cannot be encoded, so the caller sees one kind of omission for
// both.
Outcome sizeCapOutcome() {
    return Outcome{Outcome::Omitted{BundleFileStatus::omittedSizeCap, ScrubberAbortReason::stagingCapExceeded, 0}};
}

// A missing key, a value of another type and a parent that is not an object all give none, so
// callers can chain lookups without checking each step.
std::optional<std::string> stringMember(json::Value object, std::string_view key) {
    if (!object.valid() || object.type() != json::Type::object) return std::nullopt;
    const auto v = object.find(key);
    if (!v.valid() || v.type() != json::Type::string) return std::nullopt;
    return std::string(v.getString());
}

// Returns an invalid value when there is no such object; stringMember accepts that, but a direct
// find needs a valid() check first.
json::Value objectMember(json::Value object, std::string_view key) {
    if (!object.valid() || object.type() != json::Type::object) return {};
    const auto v = object.find(key);
    if (!v.valid() || v.type() != json::Type::object) return {};
    return v;
}

// A number's integer value (a floating-point number keeps its integer part); none for other kinds and
// values outside int64.
std::optional<std::int64_t> integerValue(json::Value v) {
    if (!v.valid()) return std::nullopt;
    switch (v.type()) {
        case json::Type::int64:
            return v.getInt64();
        case json::Type::uint64:
            // The comparison is made unsigned, before the cast: 9223372036854775808 gives none
            // instead of turning negative.
            return v.getUint64() <= static_cast<std::uint64_t>(INT64_MAX) ? std::optional<std::int64_t>(static_cast<std::int64_t>(v.getUint64()))
                                                                           : std::nullopt;
        case json::Type::number:
            return numeric::truncatedInt64(v.getDouble());
        default:
            return std::nullopt;
    }
}

// An integral number only (3 or 3.0, not 3.5).
std::optional<std::int64_t> integralValue(json::Value v) {
    if (!v.valid()) return std::nullopt;
    // Only floating-point values need the stricter test; integers take the same path as in
    // integerValue.
    if (v.type() == json::Type::number) return numeric::exactInt64(v.getDouble());
    return integerValue(v);
}

// The flag separates a folder with nothing usable from one where every report tried was too large.
struct Collected {
    std::vector<IpsReportSummary> reports;
    bool allSkippedBySizeCap = false;
};

Collected collectRecentReports(const fs::path& folder, time::Instant now, const std::optional<fs::path>& dataDirectoryURL) {
    // The folder is tested before it is opened; an excluded one looks the same to the caller as an
    // empty one.
    if (DiagnosticsPathPolicy::isHardExcludedSource(folder, dataDirectoryURL)) return {};
    struct Candidate {
        fs::path path;
        std::int64_t modifiedMs;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    // The cutoff is in milliseconds, like the file times below. A file exactly at the age limit is
    // kept.
    const std::int64_t oldest = now.unixMillis - maxReportAgeSeconds * 1000;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !isCandidateName(name)) continue;
        // lstat does not follow links, so a symbolic link with a matching name is skipped, as are
        // folders and devices.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (modified < oldest) continue;
        candidates.push_back({it->path(), modified});
    }
    if (candidates.empty()) return {};
    // Newest first, so the limits below drop the oldest reports. Files with equal times keep the
    // order in which the folder listed them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modifiedMs > b.modifiedMs; });
    Collected out;
    int sizeSkips = 0;
    int failures = 0;
    for (std::size_t i = 0; i < candidates.size() && i < kMaxCandidates; ++i) {
        if (out.reports.size() >= maxReports) break;
        // O_NONBLOCK keeps the open from waiting for a writer if the name has become a FIFO since
        // the lstat.
        const int fd = ::open(candidates[i].path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            ++failures;
            continue;
        }
        // Lets an oversized file be skipped without reading it.
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > maxInputReportBytes) {
            ++sizeSkips;
            ::close(fd);
            continue;
        }
        ::lseek(fd, 0, SEEK_SET);
        // One byte more than the limit, so a file that grew after its size was taken fills the
        // extra byte and is counted as oversized, not parsed as a cut-off report.
        std::string data(static_cast<std::size_t>(maxInputReportBytes + 1), '\0');
        std::size_t got = 0;
        bool failed = false;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        // An empty file counts as a failure, not as a size skip.
        if (failed || got == 0) {
            ++failures;
            continue;
        }
        if (got > static_cast<std::size_t>(maxInputReportBytes)) {
            ++sizeSkips;
            continue;
        }
        data.resize(got);
        if (auto summary = parseIpsV2(data)) {
            out.reports.push_back(std::move(*summary));
        } else {
            // Includes well-formed reports of other processes, since parseIpsV2 returns none for
            // them too.
            ++failures;
        }
    }
    // A single failure clears the flag: three oversized files set it, but two oversized and one
    // malformed do not, and the summary is then written without reports.
    out.allSkippedBySizeCap = failures == 0 && out.reports.empty() && sizeSkips > 0;
    return out;
}

}  // namespace

fs::path defaultReportsDirectory(const fs::path& home) { return home / "Library" / "Logs" / "DiagnosticReports"; }

// Expects two JSON objects: a header on the first line and the body in all that follows. Returns
// none for any other shape.
std::optional<IpsReportSummary> parseIpsV2(std::string_view data) {
    if (data.empty() || data.size() > static_cast<std::size_t>(maxInputReportBytes)) return std::nullopt;
    const auto lf = data.find('\n');
    if (lf == std::string_view::npos) return std::nullopt;
    const std::string_view headerText = data.substr(0, lf);
    const std::string_view bodyText = data.substr(lf + 1);
    if (bodyText.empty()) return std::nullopt;
    try {
        json::Parser headerParser;
        json::Parser bodyParser;
        const auto header = headerParser.parse(headerText);
        if (header.type() != json::Type::object) return std::nullopt;
        const auto body = bodyParser.parse(bodyText);
        if (body.type() != json::Type::object) return std::nullopt;

        IpsReportSummary s;
        // The body's name wins over the header's. The last fallback, "unknown", is refused by the
        // next test, so a report without a name gives none.
        s.processName = stringMember(body, "procName")
                            .value_or(stringMember(header, "app_name").value_or(stringMember(header, "name").value_or("unknown")));
        // Narrower than the image list: a crash of a process named "AIShell" is refused, though
        // frames from an image of that name are kept.
        if (s.processName != "Qel" && s.processName != "qel-computer-driver") return std::nullopt;
        s.captureTime = stringMember(body, "captureTime").value_or(stringMember(header, "timestamp").value_or(""));
        s.bugType = stringMember(header, "bug_type");
        const auto exception = objectMember(body, "exception");
        s.exceptionType = stringMember(exception, "type");
        s.signal = stringMember(exception, "signal");
        const auto termination = objectMember(body, "termination");
        s.terminationNamespace = stringMember(termination, "namespace");
        if (termination.valid()) s.terminationCode = integerValue(termination.find("code"));
        s.faultingThread = integralValue(body.find("faultingThread"));

        std::vector<std::optional<std::string>> images;
        const auto usedImages = body.find("usedImages");
        if (usedImages.valid() && usedImages.type() == json::Type::array) {
            // An image without a name still takes a place, because frames refer to images by
            // position. With names "Qel", none, "AIShell", imageIndex 2 must still find "AIShell".
            for (auto image : usedImages.elements()) images.push_back(stringMember(image, "name"));
        }
        const auto threads = body.find("threads");
        // faultingThread comes from the report, so it is checked against the thread count; when
        // out of range, the summary is kept without frames.
        if (s.faultingThread && threads.valid() && threads.type() == json::Type::array && *s.faultingThread >= 0 &&
            static_cast<std::uint64_t>(*s.faultingThread) < threads.count()) {
            json::Value thread;
            std::int64_t index = 0;
            for (auto t : threads.elements()) {
                if (index++ == *s.faultingThread) {
                    thread = t;
                    break;
                }
            }
            const auto frames = thread.valid() && thread.type() == json::Type::object ? thread.find("frames") : json::Value();
            if (frames.valid() && frames.type() == json::Type::array) {
                std::int64_t position = 0;
                for (auto frame : frames.elements()) {
                    if (position >= static_cast<std::int64_t>(kMaxFrames)) break;
                    // Taken before any frame is skipped, so frameIndex is the place in the
                    // original stack: if frames 0 and 1 are system code and frame 2 is from "Qel",
                    // the one kept has index 2.
                    const std::int64_t at = position++;
                    if (frame.type() != json::Type::object) continue;
                    const auto imageIndex = integralValue(frame.find("imageIndex"));
                    if (!imageIndex || *imageIndex < 0 || static_cast<std::uint64_t>(*imageIndex) >= images.size()) continue;
                    const auto& name = images[static_cast<std::size_t>(*imageIndex)];
                    if (!name || !isAllowedImage(*name)) continue;
                    const auto offsetValue = frame.find("imageOffset");
                    if (!offsetValue.valid() || !offsetValue.isNumber()) continue;
                    const auto offset = integerValue(offsetValue);
                    if (!offset) continue;
                    CrashFrameSummary f;
                    f.frameIndex = at;
                    f.imageName = *name;
                    f.imageOffset = *offset;
                    // Optional: a frame without it is still kept, unlike one without an image
                    // offset.
                    const auto symbol = frame.find("symbolLocation");
                    if (symbol.valid() && symbol.isNumber()) f.symbolLocation = integerValue(symbol);
                    s.appFrames.push_back(std::move(f));
                }
            }
        }
        return s;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// Returns none without touching the disk when the user has not opted in. Otherwise there is always
// an outcome, even with no reports and no exits.
std::optional<Outcome> summarize(bool optedIn, const std::optional<fs::path>& reportsDirectory,
                                 const std::vector<ServiceProcessExitRecord>& recentServiceExits, time::Instant now,
                                 const DiagnosticsScrubber::EnvironmentAnchors& anchors,
                                 const std::optional<fs::path>& dataDirectoryURL,
                                 const DiagnosticsScrubber::ScrubContext& context) {
    if (!optedIn) return std::nullopt;
    fs::path folder;
    if (reportsDirectory) {
        folder = *reportsDirectory;
    } else {
        folder = defaultReportsDirectory(DiagnosticsPathPolicy::currentHomeDirectory().value_or(fs::path("/")));
    }
    Collected collected = collectRecentReports(folder, now, dataDirectoryURL);
    // Decided before the document is built, so the service exits are left out as well.
    if (collected.reports.empty() && collected.allSkippedBySizeCap) return sizeCapOutcome();

    CrashSummaryDocument document;
    document.schemaVersion = 1;
    document.generatedAt = diagnosticsTimestamp(now.unixMillis);
    document.crashReports = std::move(collected.reports);
    // Keeps the end of the list: of 13 exits the first 3 are skipped and the last 10 written, in
    // their given order.
    const std::size_t skip = recentServiceExits.size() > kMaxServiceExits ? recentServiceExits.size() - kMaxServiceExits : 0;
    document.recentServiceExits.assign(recentServiceExits.begin() + static_cast<std::ptrdiff_t>(skip), recentServiceExits.end());
    std::string encoded;
    try {
        encoded = json::encode(document, diagnosticsWriterOptions);
    } catch (const json::EncodingError&) {
        return sizeCapOutcome();
    }
    // Measured before scrubbing, so no scrub time is spent on a document that is already too
    // large.
    if (static_cast<std::int64_t>(encoded.size()) > maxOutputBytes) return sizeCapOutcome();
    // Fields such as the exception type and termination namespace were copied from the reports
    // unchanged, so the encoded text must pass through here before it leaves.
    return DiagnosticsScrubber::scrubFile("crashes/summary.json", encoded, DiagnosticsScrubber::ScrubKind::json, anchors,
                                          std::chrono::milliseconds(250), context);
}

}  // namespace qel::IpsCrashSummarizer
