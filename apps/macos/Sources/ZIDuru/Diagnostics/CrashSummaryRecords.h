/*
 * Defines the crash summary as nested records: the document holds crash reports and service exits,
 * and each report holds its own list of frames. Every record's table names its JSON members, and
 * the codec follows those tables from the document down to the frames.
 */
#pragma once
// The crash summary document ("crashes/summary.json" before scrubbing) and the agent service exits the
// shell records. JSON objects keyed by member names; optional members may be absent or null when read
// and are left out when absent; unknown members ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace qel {

struct ServiceProcessExitRecord {
    std::string recordedAt;
    // Held in 64 bits but limited by the table to the 32-bit range, so 2147483648 is refused
    // rather than wrapped to a negative status.
    std::int64_t terminationStatus = 0;  // 32-bit signed
    bool uncaughtSignal = false;
    std::string summary;

    // Lets the decoder pass over members that the table does not list, so a writer can add one
    // without breaking this reader. Each record here sets the flag for itself.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = ServiceProcessExitRecord;
        return table(field<&R::recordedAt>("recordedAt"),
                     field<&R::terminationStatus>("terminationStatus", Int{INT32_MIN, INT32_MAX}),
                     field<&R::uncaughtSignal>("uncaughtSignal"), field<&R::summary>("summary"));
    }
};

struct CrashFrameSummary {
    std::int64_t frameIndex = 0;
    std::string imageName;
    std::int64_t imageOffset = 0;
    // Optional so that a missing location stays distinct from a location of 0.
    std::optional<std::int64_t> symbolLocation;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = CrashFrameSummary;
        return table(field<&R::frameIndex>("frameIndex"), field<&R::imageName>("imageName"),
                     field<&R::imageOffset>("imageOffset"), optionalOrNull<&R::symbolLocation>("symbolLocation"));
    }
};

struct IpsReportSummary {
    std::string processName;
    std::string captureTime;
    std::optional<std::string> bugType;
    std::optional<std::string> exceptionType;
    std::optional<std::string> signal;
    std::optional<std::string> terminationNamespace;
    std::optional<std::int64_t> terminationCode;
    // Absent means no thread was given; 0 is a value of its own, so test for presence and not for
    // zero.
    std::optional<std::int64_t> faultingThread;
    std::vector<CrashFrameSummary> appFrames;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = IpsReportSummary;
        return table(field<&R::processName>("processName"), field<&R::captureTime>("captureTime"),
                     optionalOrNull<&R::bugType>("bugType"), optionalOrNull<&R::exceptionType>("exceptionType"),
                     optionalOrNull<&R::signal>("signal"),
                     optionalOrNull<&R::terminationNamespace>("terminationNamespace"),
                     optionalOrNull<&R::terminationCode>("terminationCode"),
                     optionalOrNull<&R::faultingThread>("faultingThread"), field<&R::appFrames>("appFrames"));
    }
};

struct CrashSummaryDocument {
    // The table sets no range, so decoding alone does not turn away another version. Code that
    // depends on the version has to compare it.
    std::int64_t schemaVersion = 1;
    std::string generatedAt;
    std::vector<IpsReportSummary> crashReports;
    std::vector<ServiceProcessExitRecord> recentServiceExits;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = CrashSummaryDocument;
        return table(field<&R::schemaVersion>("schemaVersion"), field<&R::generatedAt>("generatedAt"),
                     field<&R::crashReports>("crashReports"), field<&R::recentServiceExits>("recentServiceExits"));
    }
};

// A new record needs a line here and its matching instantiation in the source file, or linking
// fails.
extern template struct json::Codec<ServiceProcessExitRecord>;
extern template struct json::Codec<CrashFrameSummary>;
extern template struct json::Codec<IpsReportSummary>;
extern template struct json::Codec<CrashSummaryDocument>;

}  // namespace qel
