#pragma once
// When the host primed capture consent for one application: one small JSON file per application,
// {"bundleId": ..., "primedAt": <journal time>}, in the directory "capture-consent".
//
// The host's own stored record, read plainly: members by name, unknown members ignored, no bounds or
// patterns. Reading a file back never raises: any defect (no file, bad JSON, another application's
// record, an unreadable time) reads as no record. Records never expire.
//
// File names keep ASCII letters, digits, ".", "_" and "-" and turn every other scalar into "_", so two
// bundle ids differing only outside that alphabet share a file; the read-back check on `bundleId` keeps
// one application from ever reading another's record.

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

struct CaptureConsentRecord {
    static constexpr std::string_view directoryName = "capture-consent";
    static constexpr std::size_t maxFileStem = 200;

    std::string bundleId;
    std::string primedAt;  // journal time text, as stored

    CaptureConsentRecord() = default;
    // `primedAt` is stored in the journal time format.
    CaptureConsentRecord(std::string bundleId, time::Instant primedAt);

    // Scalars outside [A-Za-z0-9._-] become "_", cut to 200 characters, then ".json".
    static std::string fileName(std::string_view bundleId);

    // The record a file holds for `bundleId`, unchanged as read; none for no file or any defect.
    static std::optional<CaptureConsentRecord> decoding(std::optional<std::string_view> bytes,
                                                        std::string_view bundleId);

    // Plain reading: members not listed are ignored.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&CaptureConsentRecord::bundleId>("bundleId"),
                     field<&CaptureConsentRecord::primedAt>("primedAt"));
    }
};

}  // namespace qel
